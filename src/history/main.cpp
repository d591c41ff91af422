// plinkor-history: a player's progress from the records plinkor keeps.
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "drill/summary.h"
#include "history/records_reader.h"
#include "history/report.h"

namespace {

constexpr int UsageError = 2;
constexpr int FileError = 1;

constexpr const char* Usage =
    "Usage: plinkor-history [OPTIONS] [FILE]\n"
    "Show players' progress from FILE, the records plinkor keeps (records.txt).\n"
    "\n"
    "  --player NAME  list NAME's tests one per line, oldest first\n"
    "  --csv          write one row per test as CSV (RFC 4180)\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 FILE cannot be read, 2 wrong usage.\n";

struct Options {
  std::string file = drill::RecordsFileName;
  std::optional<std::string> player;
  bool csv = false;
};

int usageError(const std::string& message) {
  std::fprintf(stderr, "plinkor-history: %s\nTry 'plinkor-history --help'.\n", message.c_str());
  return UsageError;
}

// Fills `options` from the command line; a negative result means "go on",
// anything else is the exit status to end with.
int parseArguments(int argc, char** argv, Options& options) {
  bool haveFile = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--help") {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (!optionsEnded && arg == "--version") {
      std::printf("plinkor-history %s\n", QUILLFEN_VERSION);
      return 0;
    }
    if (!optionsEnded && arg == "--csv") {
      options.csv = true;
    } else if (!optionsEnded && arg == "--player") {
      if (++i == argc) {
        return usageError("--player needs a name");
      }
      options.player = argv[i];
    } else if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option '" + std::string(arg) + "'");
    } else if (haveFile) {
      return usageError("only one FILE, please");
    } else {
      options.file = arg;
      haveFile = true;
    }
  }
  return -1;
}

history::Display displayFor(std::FILE* out) {
  std::setlocale(LC_CTYPE, "");
  const std::string_view codeset = nl_langinfo(CODESET);
  return {isatty(fileno(out)) != 0 && (codeset == "UTF-8" || codeset == "utf8")};
}

std::FILE* openRecords(const std::string& file) {
  std::FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr) {
    std::fprintf(stderr, "plinkor-history: cannot read '%s': %s\n", file.c_str(),
                 std::strerror(errno));
    return nullptr;
  }
  struct stat info {};
  if (fstat(fileno(in), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "plinkor-history: cannot read '%s': Is a directory\n", file.c_str());
    std::fclose(in);
    return nullptr;
  }
  return in;
}

// Reads every entry, handing each test to `use`. False on a read error.
template <typename Use>
bool forEachTest(std::FILE* in, const std::string& file, std::uint64_t& skipped, Use use) {
  history::RecordsReader reader(in);
  history::TestRecord test;
  while (reader.next(test)) {
    use(test);
  }
  skipped = reader.skippedLines();
  if (reader.failed()) {
    std::fprintf(stderr, "plinkor-history: error reading '%s'\n", file.c_str());
    return false;
  }
  return true;
}

int report(std::FILE* in, const Options& options) {
  const history::Display display = displayFor(stdout);
  history::Summaries summaries;
  std::uint64_t shownTests = 0;
  std::uint64_t skipped = 0;
  if (options.csv) {
    history::printCsvHeader(stdout);
  } else if (options.player) {
    history::printTestHeader(stdout);
  }
  const bool read = forEachTest(in, options.file, skipped, [&](const history::TestRecord& test) {
    if (options.csv) {
      history::printCsvRow(stdout, test);
    } else if (!options.player) {
      summaries.add(test);
    } else if (test.player == *options.player) {
      history::printTestRow(stdout, ++shownTests, test);
    }
  });
  if (!options.csv && !options.player) {
    if (summaries.players().empty()) {
      std::printf("No finished tests in '%s'.\n", history::safeText(options.file, display).c_str());
    } else {
      history::printSummaryTable(stdout, summaries.players(), display);
    }
  } else if (options.player && !options.csv && shownTests == 0) {
    std::printf("No finished tests for player '%s'.\n",
                history::safeText(*options.player, display).c_str());
  }
  if (skipped > 0) {
    // With --csv the note goes to standard error, keeping the CSV clean.
    std::fprintf(options.csv ? stderr : stdout,
                 "Skipped %llu line%s that are not part of a whole entry.\n",
                 static_cast<unsigned long long>(skipped), skipped == 1 ? "" : "s");
  }
  return read ? 0 : FileError;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = parseArguments(argc, argv, options); status >= 0) {
    return status;
  }
  std::FILE* in = openRecords(options.file);
  if (in == nullptr) {
    return FileError;
  }
  const int status = report(in, options);
  std::fclose(in);
  return status;
}
