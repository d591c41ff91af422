// Arbitrary bytes as a roster with parents' addresses, its pupils given a
// week of tests under names that begin with "From " or hold bytes beyond
// ASCII, then the digest's mbox written to memory. Nothing may crash or
// leak; when the mbox is written, each message's headers are the eight a
// digest writes, each on ASCII lines, no body line could be taken for a
// message's start, and there is a message per pupil with an address.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "history/base/timestamp.h"
#include "history/class/students.h"
#include "history/model/model.h"
#include "history/read/reading.h"
#include "history/read/roster.h"
#include "history/write/digest_writer.h"

namespace {

const std::int64_t AsOf = history::daysFromCivil(2024, 12, 20);

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

// The players of the week: what a roster may name, and what it may not.
std::vector<history::Group> weekGroups(const std::vector<std::string>& names) {
  history::Model model(history::KeepTests::yes, true);
  model.countWeekTo(AsOf);
  std::uint64_t sequence = 0;
  for (const std::string& name : names) {
    for (int day = 12; day <= 20; day += 2) {
      history::TestRecord test;
      test.player = name;
      test.start = {true, 2024, 12, day, 10, 0, 0};
      test.end = {true, 2024, 12, day, 10, 4, 0};
      test.elapsedSeconds = 240;
      test.problems = 20;
      test.bound = day < 16 ? 10 : 20;
      test.percent = static_cast<std::int32_t>((sequence * 35) % 105);
      test.right = test.percent / 5;
      model.add(test, {static_cast<std::int64_t>(sequence), sequence});
      ++sequence;
    }
  }
  return std::move(model).groups();
}

std::string mboxOf(const history::Digest& digest, const history::Roster& roster, bool& written) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  check(memory != nullptr);
  written = history::writeDigestMbox(memory, digest, roster, "teacher@school.example");
  check(std::fclose(memory) == 0);
  std::string mbox(text, size);
  std::free(text);  // NOLINT(*-no-malloc): open_memstream's buffer
  return mbox;
}

bool isAsciiLine(std::string_view line) {
  for (const char c : line) {
    if (c < ' ' || c > '~') {
      return false;
    }
  }
  return true;
}

// Checks each message of `mbox`; their number.
std::size_t checkMessages(std::string_view mbox) {
  constexpr std::string_view Headers[] = {"From: ",
                                          "To: ",
                                          "Subject: ",
                                          "Date: ",
                                          "MIME-Version: ",
                                          "Content-Type: ",
                                          "Content-Transfer-Encoding: "};
  std::size_t messages = 0;
  std::size_t header = 0;
  bool inHeaders = false;
  while (!mbox.empty()) {
    const std::size_t end = mbox.find('\n');
    check(end != std::string_view::npos);  // every line ends
    const std::string_view line = mbox.substr(0, end);
    mbox.remove_prefix(end + 1);
    if (line.starts_with("From ")) {
      check(!inHeaders);
      ++messages;
      inHeaders = true;
      header = 0;
    } else if (inHeaders && line.empty()) {
      check(header == std::size(Headers));
      inHeaders = false;
    } else if (inHeaders) {
      check(isAsciiLine(line));
      const bool folded = line.starts_with(' ');
      check(folded || (header < std::size(Headers) && line.starts_with(Headers[header])));
      header += folded ? 0 : 1;
    }
  }
  check(!inHeaders);
  return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::tmpfile();
  check(file != nullptr && std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0);
  const auto roster = history::readRosterFile("/dev/fd/" + std::to_string(fileno(file)));
  std::fclose(file);
  if (!roster) {
    return 0;
  }
  std::vector<std::string> names = history::rosterNames(*roster);
  names.emplace_back("From Mars");
  names.emplace_back("Zo\xc3\xab \xe2\x80\xae\r");
  const std::vector<history::Group> groups = weekGroups(names);
  history::ClassRequest request;
  request.asOfDay = AsOf;
  request.roster = history::rosterNames(*roster);
  request.foldNames = true;
  request.rules.goal = history::WeekGoal{3, 20};
  const history::ClassReport report = history::buildClass(groups, request);
  const history::Digest digest = history::digestOf(groups, report);
  bool written = false;
  const std::string mbox = mboxOf(digest, *roster, written);
  if (!written) {
    check(mbox.empty());  // a refused address writes nothing
    return 0;
  }
  std::size_t addressed = 0;
  for (const history::DigestPupil& pupil : digest.pupils) {
    for (const history::RosterPupil& entry : roster->pupils) {
      if (entry.name == pupil.student->name) {
        addressed += entry.parentEmail.empty() ? 0 : 1;
        break;
      }
    }
  }
  check(checkMessages(mbox) == addressed);
  return 0;
}
