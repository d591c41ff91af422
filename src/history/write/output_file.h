// Sending a report to a file named on the command line (-o FILE).
#pragma once

#include <string>
#include <vector>

namespace history {

/// What -o does with a path that is a symbolic link or no regular file.
enum class Existing {
  followed,  // a link is followed, a terminal, FIFO or device written through
  replaced,  // the name is given a new regular file
};

/// Makes standard output write to a new temporary file in the folder of
/// `path`, so that every report and the checks on its writing work on it
/// unchanged; finishOutput then puts it in place of `path`. The file has no
/// name until then where the file system allows, so that nothing is left
/// behind by a run that is killed. A path that is the file standard output
/// already writes to is written through it (a log appended to stays
/// appended to), as is, when `existing` is followed, a path that is not a
/// regular file (a terminal, /dev/null, a FIFO). Refuses a path that names
/// one of `inputs` ("-" is standard input): the report would take the
/// place of what it is made from. False, with a message on standard error
/// and nothing created, when it cannot.
bool sendOutputTo(const std::string& path, const std::vector<std::string>& inputs,
                  Existing existing = Existing::followed);

/// Ends what sendOutputTo began. When `whole` (the report was written in
/// full), closes standard output and renames the temporary file over the
/// path, with the mode the old file had (a new file gets 0666 less the
/// umask); false, with a message, when that fails. Otherwise, or on that
/// failure, removes the temporary file: the old file stays as it was. True
/// when there is nothing to finish.
bool finishOutput(bool whole);

/// The live view's page, replaced again and again while standard output
/// stays the view's: opens a new file to take the place of `path`, as
/// sendOutputTo does for a regular file (beside the file a link leads to,
/// with the old file's mode; a new file gets 0666 less the umask), on a
/// descriptor of its own. No signal handler is set: the caller lets a
/// replacement finish before a signal ends it. -1, with errno set, when it
/// cannot.
int openReplacement(const std::string& path);

/// Ends what openReplacement began and closes `fd`: when `whole`, the new
/// file takes the place of the path; otherwise, or when that fails (false,
/// with errno set), it is removed and the old file stays as it was.
bool placeReplacement(int fd, bool whole);

/// A name for a temporary file of this program's: ".plinkor-history-" and 12
/// random hexadecimal digits.
std::string temporaryFileName();

}  // namespace history
