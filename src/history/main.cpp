// plinkor-history: players' progress from the records plinkor keeps.
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/standard_streams.h"
#include "drill/records_file.h"
#include "history/base/messages.h"
#include "history/forms.h"
#include "history/kept_tests.h"
#include "history/live/live.h"
#include "history/options.h"
#include "history/read/inputs.h"
#include "history/read/reading.h"
#include "history/write/output_file.h"

namespace {

using history::Options;
using history::Outcome;

constexpr int FileError = 1;
constexpr int UsageError = 2;
constexpr std::size_t OutputBlockSize = 1 << 16;

// Names show their own letters wherever the locale's text is UTF-8: on a
// terminal, in a pipe and in a file alike.
history::Display displayFor() {
  std::setlocale(LC_CTYPE, "");
  const std::string_view codeset = nl_langinfo(CODESET);
  return {codeset == "UTF-8" || codeset == "utf8"};
}

// The files that `files` name, folders standing for the records files in
// them; false, after saying why, when a folder could not be looked through
// or holds none.
bool expandFolders(std::vector<std::string>& files) {
  history::Inputs inputs = history::expandInputs(files);
  for (const std::string& problem : inputs.problems) {
    history::complain("%s", problem.c_str());
  }
  for (const std::string& folder : inputs.emptyFolders) {
    history::complain("no records file (records*.txt) in folder '%s'",
                      history::safeText(folder, history::Display{}).c_str());
  }
  files = std::move(inputs.files);
  return inputs.problems.empty() && inputs.emptyFolders.empty();
}

// Whether `page` is one of the files named (the same file, by any name).
bool namesAnInput(const std::string& page, const std::vector<std::string>& inputs) {
  struct stat pageInfo {};
  if (stat(page.c_str(), &pageInfo) != 0) {
    return false;
  }
  return std::any_of(inputs.begin(), inputs.end(), [&](const std::string& input) {
    struct stat info {};
    return stat(input.c_str(), &info) == 0 && info.st_dev == pageInfo.st_dev &&
           info.st_ino == pageInfo.st_ino;
  });
}

// --live: the lesson, from --since or today, followed as tests finish.
int followLive(const Options& options) {
  std::optional<history::Roster> roster;
  if (options.roster && !(roster = history::readRosterFile(*options.roster))) {
    return FileError;  // said why
  }
  if (options.output && namesAnInput(*options.output, options.files)) {
    history::complain("'%s' is a records file to read; it is not replaced",
                      history::safeText(*options.output, history::Display{}).c_str());
    return FileError;
  }
  history::LiveRequest request;
  request.arguments = options.files;
  request.selection = history::selectionFor(options);
  request.selection.sinceDay = options.sinceDay ? *options.sinceDay : history::today();
  request.selection.reportDay.reset();  // a lesson's tests come as they finish
  request.roster = roster ? std::move(*roster) : history::Roster{};
  request.json = options.format == Options::Format::json;
  request.page = options.output;
  request.display = displayFor();
  request.starts = history::lessonStartsFor(options, *request.selection.sinceDay);
  return history::followLive(request);
}

// Standard output was closed when the program started (and holds /dev/null
// since), and what the run asks for would go there: it is lost.
bool lostOutput(history::Request request, const Options& options) {
  return console::foundClosed(STDOUT_FILENO) &&
         !(request == history::Request::report && options.output);
}

// The exit status: the one place that decides it.
// `out` is where the report went: standard output, or the file of -o.
int exitStatus(history::Request request, const Options& options, Outcome outcome, std::FILE* out) {
  if (request == history::Request::usageError) {
    return UsageError;
  }
  const bool flushed = std::fflush(stdout) == 0 && std::fflush(out) == 0;
  const bool lost = lostOutput(request, options);
  if (!flushed || std::ferror(stdout) != 0 || std::ferror(out) != 0 || !outcome.written || lost) {
    const int error = lost ? EBADF : errno;
    history::complain("write error: %s", std::strerror(error != 0 ? error : EIO));
    return FileError;
  }
  return outcome.filesRead ? 0 : FileError;
}

// Where the report goes: the file of -o, in large blocks as standard output
// is, or standard output itself.
std::FILE* reportStreamOf(const history::ReportFile& file) {
  std::FILE* out = file.stream();
  if (out == nullptr || out == stdout) {
    return stdout;
  }
  if (isatty(fileno(out)) == 0) {
    std::setvbuf(out, nullptr, _IOFBF, OutputBlockSize);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (!console::openStandardStreams()) {
    return FileError;
  }
  // A write past the file-size limit fails and is reported like any other.
  drill::ignoreFileSizeLimitSignal();
  // Reports can run to many megabytes: write them in large blocks.
  if (isatty(STDOUT_FILENO) == 0) {
    std::setvbuf(stdout, nullptr, _IOFBF, OutputBlockSize);
  }
  Options options;
  const history::Request request = history::parseOptions(argc, argv, options);
  const history::Form* form =
      request == history::Request::report ? &history::formFor(options) : nullptr;
  if (form != nullptr && form->output == history::Output::itsOwn) {
    return followLive(options);
  }
  Outcome outcome;
  history::ReportFile file;
  std::FILE* out = stdout;
  if (form != nullptr) {
    outcome.filesRead = expandFolders(options.files);
  }
  if (request == history::Request::help) {
    history::printUsage(stdout);
  } else if (request == history::Request::version) {
    std::printf("plinkor-history %s\n", QUILLFEN_VERSION);
  } else if (form != nullptr && options.output && form->output == history::Output::stream &&
             !file.open(*options.output, history::filesRead(options))) {
    outcome.filesRead = false;  // said why; the status is 1
  } else if (form != nullptr) {
    out = reportStreamOf(file);
    const history::Display display = displayFor();
    errno = 0;
    try {
      const bool found = outcome.filesRead;
      outcome = history::writeForm(*form, out, options, display);
      outcome.filesRead = outcome.filesRead && found;
    } catch (const history::OutOfMemoryReading&) {
      outcome.filesRead = false;  // said which file; the status is 1
    } catch (const std::bad_alloc&) {
      history::complain("out of memory");
      outcome.filesRead = false;
    }
  }
  const int status = exitStatus(request, options, outcome, out);
  // With -o, the report replaces the file only when the run succeeded.
  return file.finish(status == 0) ? status : FileError;
}
