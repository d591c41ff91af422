// Sending a report to a file named on the command line (-o FILE).
#pragma once

#include <string>
#include <vector>

namespace history {

/// Makes standard output write to a new temporary file in the folder of
/// `path`, so that every report and the checks on its writing work on it
/// unchanged; finishOutput then puts it in place of `path`. A path that is
/// not a regular file (a terminal, /dev/null, a FIFO) is written straight
/// through. Refuses a path that names one of `inputs` ("-" is standard
/// input): the report would take the place of the records. False, with a
/// message on standard error and nothing created, when it cannot.
bool sendOutputTo(const std::string& path, const std::vector<std::string>& inputs);

/// Ends what sendOutputTo began. When `whole` (the report was written in
/// full), closes standard output and renames the temporary file over the
/// path, with the mode the old file had (a new file gets 0666 less the
/// umask); false, with a message, when that fails. Otherwise, or on that
/// failure, removes the temporary file: the old file stays as it was. True
/// when there is nothing to finish.
bool finishOutput(bool whole);

}  // namespace history
