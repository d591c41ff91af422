// Arbitrary bytes as a command line, split at NUL bytes into its words after
// the program's name. Parsing must never crash, and must give the same
// options each time the same words come (getopt keeps state between calls);
// what the words give must not depend on the order -i and --exact-names
// come in before them.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "history/options.h"

namespace {

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

struct Parsed {
  history::Request request;
  history::Options options;
};

int nowhere = -1;  // /dev/null
int kept = -1;     // standard error as the fuzzer was given it

// Standard error to nowhere while it lives: the usage errors' messages, not
// the fuzzer's own.
class QuietErrors {
 public:
  QuietErrors() {
    std::fflush(stderr);
    check(dup2(nowhere, STDERR_FILENO) == STDERR_FILENO);
  }
  ~QuietErrors() {
    std::fflush(stderr);
    dup2(kept, STDERR_FILENO);
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
};

// Parses a fresh copy of `words`, as getopt reorders the words it is given.
Parsed parse(std::vector<std::string> words) {
  const QuietErrors quiet;
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  Parsed parsed{history::Request::report, {}};
  parsed.request =
      history::parseOptions(static_cast<int>(words.size()), argv.data(), parsed.options);
  return parsed;
}

auto fieldsOf(const Parsed& parsed) {
  const history::Options& o = parsed.options;
  return std::tie(parsed.request, o.files, o.player, o.foldNames, o.sinceDay, o.untilDay, o.format,
                  o.output, o.asOfDay, o.attentionOnly, o.byBound, o.roster, o.sort);
}

// Whether `text` is one of the words given, or ends one of them (an option's
// value glued to it, as in --player=Ada or -pAda).
bool fromTheWords(const std::string& text, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word.ends_with(text)) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  kept = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  check(nowhere >= 0 && kept >= 0);
  // A sanitizer's report reaches the real standard error, parsing or not.
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(kept)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"plinkor-history"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(std::move(word));
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) {
    words.push_back(std::move(word));
  }
  const Parsed first = parse(words);
  check(fieldsOf(parse(words)) == fieldsOf(first));
  const history::Options& options = first.options;
  check(!options.files.empty());
  for (const std::string& file : options.files) {
    check(file == "records.txt" || fromTheWords(file, words));
  }
  for (const auto* value : {&options.player, &options.output, &options.roster}) {
    check(!*value || fromTheWords(**value, words));
  }
  if (first.request == history::Request::report && options.sinceDay && options.untilDay) {
    check(*options.sinceDay <= *options.untilDay);
  }
  // -i and --exact-names ask for opposite things in either order: never a
  // report, and the same answer both ways.
  std::vector<std::string> folded{words.front(), "-i", "--exact-names"};
  folded.insert(folded.end(), words.begin() + 1, words.end());
  const history::Request foldFirst = parse(folded).request;
  std::swap(folded[1], folded[2]);
  check(foldFirst != history::Request::report && parse(folded).request == foldFirst);
  return 0;
}
