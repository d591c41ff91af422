// plinkor-history: players' progress from the records plinkor keeps.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/standard_streams.h"
#include "history/html_writer.h"
#include "history/messages.h"
#include "history/model.h"
#include "history/options.h"
#include "history/output_file.h"
#include "history/reading.h"
#include "history/writers.h"

namespace {

using history::Options;

constexpr int FileError = 1;
constexpr int UsageError = 2;
constexpr std::size_t OutputBlockSize = 1 << 16;

// How much of the report went out.
struct Outcome {
  bool filesRead = true;
  bool written = true;
};

history::Display displayFor(std::FILE* out) {
  std::setlocale(LC_CTYPE, "");
  const std::string_view codeset = nl_langinfo(CODESET);
  return {isatty(fileno(out)) != 0 && (codeset == "UTF-8" || codeset == "utf8")};
}

std::size_t terminalColumns(std::FILE* out) {
  winsize size{};
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return history::DefaultColumns;
}

// Notes on damaged files: after a report on the screen, or on standard error
// beside a CSV, so that the CSV stays clean.
void noteSkippedLines(const std::vector<history::FileOutcome>& files, bool onScreen) {
  for (const history::FileOutcome& file : files) {
    if (file.skippedLines == 0) {
      continue;
    }
    const auto lines = static_cast<unsigned long long>(file.skippedLines);
    const std::string name = history::safeText(file.name, history::Display{});
    const char* format = lines == 1
                             ? "Skipped %llu line of '%s' that is not part of a whole entry."
                             : "Skipped %llu lines of '%s' that are not part of a whole entry.";
    if (onScreen) {
      std::printf(format, lines, name.c_str());
      std::putchar('\n');
    } else {
      history::complain(format, lines, name.c_str());
    }
  }
}

bool allRead(const std::vector<history::FileOutcome>& files) {
  return std::all_of(files.begin(), files.end(), [](const auto& file) { return file.read; });
}

bool anyRead(const std::vector<history::FileOutcome>& files) {
  return std::any_of(files.begin(), files.end(), [](const auto& file) { return file.read; });
}

Outcome writeCsv(const Options& options, history::Display display) {
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  history::writeCsvHeader(stdout);
  const auto files = history::readTests(
      options.files, history::Selection::from(options), [&](const history::TestRecord& test, auto) {
        history::writeCsvRow(stdout, test, terminal ? &display : nullptr);
        return std::ferror(stdout) == 0;
      });
  noteSkippedLines(files, false);
  return {allRead(files), std::ferror(stdout) == 0};
}

void sayNothingFound(const Options& options, history::Display display) {
  if (options.player) {
    std::printf("No finished tests for player %s.\n",
                history::shownName(*options.player, display).c_str());
  } else if (options.files.size() == 1) {
    std::printf("No finished tests in '%s'.\n",
                history::safeText(options.files[0], display).c_str());
  } else {
    std::printf("No finished tests in these %zu files.\n", options.files.size());
  }
}

Outcome writeReport(const Options& options, history::Display display) {
  const bool html = options.format == Options::Format::html;
  const auto keep = options.player || html ? history::KeepTests::yes : history::KeepTests::no;
  history::Model model(keep, options.ignoreCase);
  const auto files =
      history::readTests(options.files, history::Selection::from(options),
                         [&](const history::TestRecord& test, history::TestOrder order) {
                           model.add(test, order);
                           return true;
                         });
  model.sortGroups();
  if (html) {
    history::writeHtml(stdout, std::move(model).groups(), history::htmlOptionsFor(options.player));
  } else if (model.groupCount() == 0) {
    if (anyRead(files)) {
      sayNothingFound(options, display);
    }
  } else if (options.player) {
    history::writePlayerTests(stdout, std::move(model).groups(), display);
  } else {
    history::writeTable(stdout, model, display, terminalColumns(stdout));
  }
  noteSkippedLines(files, !html);
  return {allRead(files), std::ferror(stdout) == 0};
}

// The exit status: the one place that decides it.
int exitStatus(history::Request request, Outcome outcome) {
  if (request == history::Request::usageError) {
    return UsageError;
  }
  const int flushed = std::fflush(stdout);
  if (flushed != 0 || std::ferror(stdout) != 0 || !outcome.written) {
    history::complain("write error: %s", std::strerror(errno != 0 ? errno : EIO));
    return FileError;
  }
  return outcome.filesRead ? 0 : FileError;
}

}  // namespace

int main(int argc, char** argv) {
  if (!console::openStandardStreams()) {
    return FileError;
  }
  // Reports can run to many megabytes: write them in large blocks.
  if (isatty(STDOUT_FILENO) == 0) {
    std::setvbuf(stdout, nullptr, _IOFBF, OutputBlockSize);
  }
  Options options;
  const history::Request request = history::parseOptions(argc, argv, options);
  Outcome outcome;
  if (request == history::Request::help) {
    history::printUsage(stdout);
  } else if (request == history::Request::version) {
    std::printf("plinkor-history %s\n", QUILLFEN_VERSION);
  } else if (request == history::Request::report && options.output &&
             !history::sendOutputTo(*options.output, options.files)) {
    outcome.filesRead = false;  // said why; the status is 1
  } else if (request == history::Request::report) {
    const history::Display display = displayFor(stdout);
    errno = 0;
    try {
      outcome = options.format == Options::Format::csv ? writeCsv(options, display)
                                                       : writeReport(options, display);
    } catch (const history::OutOfMemoryReading&) {
      outcome.filesRead = false;  // said which file; the status is 1
    } catch (const std::bad_alloc&) {
      history::complain("out of memory");
      outcome.filesRead = false;
    }
  }
  return exitStatus(request, outcome);
}
