#include "history/write/html/html_cards.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "history/base/group_index.h"
#include "history/base/messages.h"
#include "history/base/text.h"
#include "history/write/html/html_writer.h"
#include "history/write/output_file.h"

namespace history {
namespace {

constexpr std::size_t SlugLength = 32;
constexpr std::size_t HashDigits = 12;
constexpr std::string_view Extension = ".html";
constexpr std::string_view ClassPage = "index.html";
// The cards the program has written into the folder, one name a line: the
// only files it ever removes.
constexpr std::string_view CardList = ".plinkor-history-cards";

// FNV-1a over the salt's bytes, then the name's: not a guard against a
// chosen collision (cardFileNames settles any), only a spread.
std::uint64_t nameHash(std::string_view name, std::uint32_t salt) {
  constexpr std::uint64_t Offset = 0xcbf29ce484222325ULL;
  constexpr std::uint64_t Prime = 0x100000001b3ULL;
  std::uint64_t hash = Offset;
  const auto mix = [&](unsigned char byte) { hash = (hash ^ byte) * Prime; };
  for (int shift = 0; shift < 32; shift += 8) {
    mix(static_cast<unsigned char>(salt >> shift));
  }
  for (const char c : name) {
    mix(static_cast<unsigned char>(c));
  }
  return hash;
}

bool isSlugByte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::string slugOf(std::string_view name) {
  std::string slug;
  for (const char c : name) {
    if (slug.size() >= SlugLength) {
      break;
    }
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (isSlugByte(lower)) {
      slug += lower;
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') {
    slug.pop_back();
  }
  return slug.empty() ? "student" : slug;
}

// The folder's path with one '/' at its end, so that a file name follows.
std::string withSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

bool cannot(const char* what, const std::string& path) {
  complain("cannot %s '%s': %s", what, safeText(path, Display{}).c_str(), std::strerror(errno));
  return false;
}

// Makes the folder `base` (`folder` with a '/' at its end) if it is missing.
bool makeFolder(const std::string& folder, const std::string& base) {
  const std::string bare = base.size() > 1 ? base.substr(0, base.size() - 1) : base;
  struct stat info {};
  if (stat(bare.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) {
      complain("'%s' is not a folder", safeText(folder, Display{}).c_str());
    }
    return S_ISDIR(info.st_mode);
  }
  return mkdir(base.c_str(), 0777) == 0 || cannot("make the folder", folder);
}

// The cards that the list in `base` names, in byte order: names of a card's
// form only, so that the list can lead to no other file.
std::vector<std::string> listedCards(const std::string& base) {
  const std::string path = base + std::string(CardList);
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return {};  // none, or not the program's list: a FIFO would never end
  }
  std::ifstream list(path);
  std::vector<std::string> cards;
  for (std::string line; std::getline(list, line);) {
    if (isCardFileName(line)) {
      cards.push_back(std::move(line));
    }
  }
  std::sort(cards.begin(), cards.end());
  cards.erase(std::unique(cards.begin(), cards.end()), cards.end());
  return cards;
}

// Removes `cards` from `base`: written here by an earlier run, of students
// the report no longer has.
void removeCards(const std::string& base, const std::vector<std::string>& cards) {
  for (const std::string& card : cards) {
    unlink((base + card).c_str());
  }
}

// Where the pages of a run go, and what they must not be written over.
struct Pages {
  const std::string& base;  // the folder, with a '/' at its end
  const std::vector<std::string>& inputs;

  // One page through a temporary file in the folder, renamed over `file`.
  template <typename Write>
  bool write(const std::string& file, Write write) const {
    const std::string path = base + file;
    ReportFile page;
    if (!page.open(path, inputs, Existing::replaced)) {
      return false;
    }
    write(page.stream());
    const bool written = std::fflush(page.stream()) == 0 && std::ferror(page.stream()) == 0;
    if (!written) {
      cannot("write", path);
    }
    return page.finish(written) && written;
  }

  bool writeList(const std::vector<std::string>& cards) const {
    return write(std::string(CardList), [&](std::FILE* out) {
      for (const std::string& card : cards) {
        std::fputs(card.c_str(), out);
        std::fputc('\n', out);
      }
    });
  }
};

// The cards of `students` (their `files`), then the class page.
bool writeCardsAndIndex(const Pages& pages, const std::vector<Group>& groups,
                        const ClassReport& report, const std::vector<const Student*>& students,
                        const std::vector<std::string>& files) {
  const ScoreAxes scoreAxes = scoreAxesOf(groups);
  for (std::size_t i = 0; i < students.size(); ++i) {
    if (!pages.write(files[i], [&](std::FILE* out) {
          writeCard(out, groups, report, scoreAxes, *students[i], ClassPage);
        })) {
      return false;
    }
  }
  HtmlOptions options;
  options.cards = &files;
  return pages.write(std::string(ClassPage),
                     [&](std::FILE* out) { writeHtml(out, groups, report, options); });
}

// Every student of `report`, those off the roster last.
std::vector<const Student*> everyStudent(const ClassReport& report) {
  std::vector<const Student*> students;
  for (const auto* list : {&report.students, &report.offRoster}) {
    std::transform(list->begin(), list->end(), std::back_inserter(students),
                   [](const Student& student) { return &student; });
  }
  return students;
}

// The card files of `students`, in their order. Names are given their files
// in byte order, so that the same class gives the same files whatever order
// --sort asks for.
std::vector<std::string> cardFilesOf(const std::vector<const Student*>& students) {
  const auto byNameOrder = [](const Student* a, const Student* b) { return a->name < b->name; };
  std::vector<const Student*> byName = students;
  std::sort(byName.begin(), byName.end(), byNameOrder);
  std::vector<std::string_view> names;
  std::transform(byName.begin(), byName.end(), std::back_inserter(names),
                 [](const Student* student) { return std::string_view(student->name); });
  const std::vector<std::string> sortedFiles = cardFileNames(names);
  std::vector<std::string> files(students.size());
  for (std::size_t i = 0; i < students.size(); ++i) {
    const auto at = std::lower_bound(byName.begin(), byName.end(), students[i], byNameOrder);
    files[i] = sortedFiles[static_cast<std::size_t>(at - byName.begin())];
  }
  return files;
}

// The cards, then the class page, then the cards of earlier runs that are
// not among `files` removed: a run cut short leaves the old page with every
// card it links. Until then the list names the cards of both runs, so that
// a later run still finds those this one wrote.
bool writeFolder(const Pages& pages, const std::vector<Group>& groups, const ClassReport& report) {
  const std::vector<const Student*> students = everyStudent(report);
  const std::vector<std::string> files = cardFilesOf(students);
  const std::vector<std::string> before = listedCards(pages.base);
  std::vector<std::string> now = files;
  std::sort(now.begin(), now.end());
  std::vector<std::string> either;
  std::set_union(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(either));
  if (!pages.writeList(either) || !writeCardsAndIndex(pages, groups, report, students, files)) {
    return false;
  }
  std::vector<std::string> stale;
  std::set_difference(before.begin(), before.end(), now.begin(), now.end(),
                      std::back_inserter(stale));
  removeCards(pages.base, stale);
  return pages.writeList(now);
}

}  // namespace

std::string cardFileName(std::string_view name, std::uint32_t salt) {
  std::array<char, HashDigits + 1> digits{};
  constexpr unsigned HashBits = 4 * HashDigits;
  std::snprintf(digits.data(), digits.size(), "%012llx",
                static_cast<unsigned long long>(nameHash(name, salt) >> (64 - HashBits)));
  return slugOf(name) + "-" + digits.data() + std::string(Extension);
}

bool isCardFileName(std::string_view file) {
  if (file.size() < HashDigits + 2 + Extension.size() || !file.ends_with(Extension)) {
    return false;
  }
  const std::string_view stem = file.substr(0, file.size() - Extension.size());
  const std::string_view slug = stem.substr(0, stem.size() - HashDigits - 1);
  const std::string_view hash = stem.substr(stem.size() - HashDigits);
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  return stem[slug.size()] == '-' && !slug.empty() && slug.front() != '-' &&
         std::all_of(slug.begin(), slug.end(), [](char c) { return isSlugByte(c) || c == '-'; }) &&
         std::all_of(hash.begin(), hash.end(), hex);
}

std::vector<std::string> cardFileNames(const std::vector<std::string_view>& names) {
  std::vector<std::string> files;
  // Keyed: names from the records cannot be chosen to share its buckets.
  // 20,000 names took 4.9 ms, against 5.1 ms with std::hash and 6.6 ms in
  // a std::set.
  const auto keyed = [](const std::string& file) { return GroupIndex::keyedHash(file, 0); };
  std::unordered_set<std::string, decltype(keyed)> taken(names.size(), keyed);
  files.reserve(names.size());
  for (const std::string_view name : names) {
    std::string file = cardFileName(name);
    for (std::uint32_t salt = 1; taken.contains(file); ++salt) {
      file = cardFileName(name, salt);
    }
    taken.insert(file);
    files.push_back(std::move(file));
  }
  return files;
}

bool namesCardFolder(const std::string& path) {
  struct stat info {};
  return path.ends_with('/') || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

bool writeCardFolder(const std::string& folder, const std::vector<Group>& groups,
                     const ClassReport& report, const std::vector<std::string>& inputs) {
  const std::string base = withSlash(folder);
  if (!makeFolder(folder, base)) {
    return false;
  }
  return writeFolder(Pages{base, inputs}, groups, report);
}

}  // namespace history
