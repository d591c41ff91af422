/*
 * Writes a folder of HTML pages, one card per student and a class page that is given the cards'
 * file names. writeCardFolder makes the folder, derives a file name from each student's name,
 * clears out old cards, and then writes the cards and last the class page. Each page goes out
 * through stdout, which writePage points at a file and afterwards puts back from a saved
 * descriptor. The names made by cardFileName and the test in isCardFileName must agree, since that
 * test decides which files may be removed.
 */
#include "history/html_cards.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_set>

#include "history/html_writer.h"
#include "history/messages.h"
#include "history/output_file.h"
#include "history/text.h"

namespace history {
namespace {

constexpr std::size_t SlugLength = 32;
constexpr std::size_t HashDigits = 12;
constexpr std::string_view Extension = ".html";
constexpr std::string_view ClassPage = "index.html";

// FNV-1a over the salt's bytes, then the name's: not a guard against a
// chosen collision (cardFileNames settles any), only a spread.
std::uint64_t nameHash(std::string_view name, std::uint32_t salt) {
  constexpr std::uint64_t Offset = 0xcbf29ce484222325ULL;
  constexpr std::uint64_t Prime = 0x100000001b3ULL;
  std::uint64_t hash = Offset;
  const auto mix = [&](unsigned char byte) { hash = (hash ^ byte) * Prime; };
  // The salt goes in as four bytes, lowest first, so another salt gives the same name another
  // hash.
  for (int shift = 0; shift < 32; shift += 8) {
    mix(static_cast<unsigned char>(salt >> shift));
  }
  for (const char c : name) {
    mix(static_cast<unsigned char>(c));
  }
  return hash;
}

bool isSlugByte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Keeps ASCII letters, lowered, and digits; a run of other bytes becomes one hyphen, with none at
// either end. "Ada  Berg!" gives "ada-berg", and a name with no such letter or digit gives
// "student".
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

// Reports errno as the failed call left it, so call it before anything else can change that. It
// returns false so that callers can return its result directly.
bool cannot(const char* what, const std::string& path) {
  complain("cannot %s '%s': %s", what, safeText(path, Display{}).c_str(), std::strerror(errno));
  return false;
}

bool makeFolder(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) {
    // A stat that succeeds leaves no error to report, so ENOTDIR is set by hand.
    return S_ISDIR(info.st_mode) || (errno = ENOTDIR, cannot("write into", folder));
  }
  // Makes the last folder of the path only; its parents must exist.
  return mkdir(folder.c_str(), 0777) == 0 || cannot("make the folder", folder);
}

// Removes the cards of earlier runs whose students are gone, and any card
// name that is not a regular file (a link there could lead out of the folder).
void clearOldCards(const std::string& folder, const std::vector<std::string>& cards) {
  // Holds views into `cards`, which must stay unchanged while the set is in use.
  const std::unordered_set<std::string_view> current(cards.begin(), cards.end());
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) {
    return;
  }
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name(static_cast<const char*>(entry->d_name));
    // Files with other names are not this program's to remove and stay.
    if (!isCardFileName(name) && name != ClassPage) {
      continue;
    }
    const std::string path = folder + std::string(name);
    struct stat info {};
    // lstat looks at a link itself, not at its target, so a link counts as not regular and unlink
    // takes away the link alone. A regular class page is kept here, as it is written anew later.
    const bool regular = lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || (name != ClassPage && !current.contains(name))) {
      unlink(path.c_str());
    }
  }
}

// One page through a temporary file in the folder, renamed over `path`.
template <typename Write>
bool writePage(const std::string& path, const std::vector<std::string>& inputs, int console,
               Write write) {
  bool written = sendOutputTo(path, inputs);
  if (written) {
    write(stdout);
    // The flush pushes out what is still buffered; ferror also catches a write that failed
    // earlier, while the page was being made.
    written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (!written) {
      cannot("write", path);
    }
    // finishOutput stands first so that it runs after a failed write too, and is told of the
    // failure.
    written = finishOutput(written) && written;
  }
  // Standard output back where it was, so that the next temporary file
  // cannot take its descriptor.
  dup2(console, STDOUT_FILENO);
  // Otherwise one page's error mark would make the next page count as failed.
  std::clearerr(stdout);
  return written;
}

}  // namespace

std::string cardFileName(std::string_view name, std::uint32_t salt) {
  std::array<char, HashDigits + 1> digits{};
  constexpr unsigned HashBits = 4 * HashDigits;
  // Takes the top 48 of the 64 bits, a shift by 16, as 12 hex digits; leading zeros are kept
  // because isCardFileName counts on the fixed length.
  std::snprintf(digits.data(), digits.size(), "%012llx",
                static_cast<unsigned long long>(nameHash(name, salt) >> (64 - HashBits)));
  return slugOf(name) + "-" + digits.data() + std::string(Extension);
}

bool isCardFileName(std::string_view file) {
  // The shortest card name has 19 bytes: one of slug, a hyphen, 12 digits and ".html". Checking
  // this first keeps the lengths below from wrapping under zero.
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
  std::unordered_set<std::string> taken;
  files.reserve(names.size());
  for (const std::string_view name : names) {
    std::string file = cardFileName(name);
    // A name already taken is hashed again with salt 1, 2 and so on until it is free. Who keeps
    // the unsalted name thus depends on the order of `names`.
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
  // A path that ends in '/' need not exist yet; without the slash it must already be a folder, or
  // a link to one.
  return path.ends_with('/') || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

bool writeCardFolder(const std::string& folder, const std::vector<Group>& groups,
                     const ClassReport& report, const std::vector<std::string>& inputs) {
  const std::string base = withSlash(folder);
  if (!makeFolder(base)) {
    return false;
  }
  // These point into `report`, students on the roster first and then the others; `files` follows
  // the same order.
  std::vector<const Student*> students;
  for (const auto* list : {&report.students, &report.offRoster}) {
    std::transform(list->begin(), list->end(), std::back_inserter(students),
                   [](const Student& student) { return &student; });
  }
  // Names in byte order, so that the same class gives the same files
  // whatever order --sort asks for.
  std::vector<const Student*> byName = students;
  std::sort(byName.begin(), byName.end(),
            [](const Student* a, const Student* b) { return a->name < b->name; });
  std::vector<std::string_view> names;
  std::transform(byName.begin(), byName.end(), std::back_inserter(names),
                 [](const Student* student) { return std::string_view(student->name); });
  const std::vector<std::string> sortedFiles = cardFileNames(names);
  std::vector<std::string> files(students.size());
  for (std::size_t i = 0; i < students.size(); ++i) {
    // Finds the student's place in name order, so the comparison must be the one used for the
    // sort. With students Cid, Ada, Ben, Cid is third by name and takes sortedFiles[2].
    const auto at =
        std::lower_bound(byName.begin(), byName.end(), students[i],
                         [](const Student* a, const Student* b) { return a->name < b->name; });
    files[i] = sortedFiles[static_cast<std::size_t>(at - byName.begin())];
  }
  clearOldCards(base, files);
  // Text still buffered for the old stdout must leave now, or it would end up in the first page.
  std::fflush(stdout);
  const int console = dup(STDOUT_FILENO);
  if (console < 0) {
    return cannot("write into", folder);
  }
  const ScoreAxes scoreAxes = scoreAxesOf(groups);
  bool written = true;
  // Stops at the first page that fails; the class page is then not written either, so it does not
  // link to cards that were never made.
  for (std::size_t i = 0; i < students.size() && written; ++i) {
    written = writePage(base + files[i], inputs, console, [&](std::FILE* out) {
      writeCard(out, groups, report, scoreAxes, *students[i], ClassPage);
    });
  }
  HtmlOptions options;
  // Only a pointer is handed over, so `files` must outlive the writing of the class page.
  options.cards = &files;
  written = written && writePage(base + std::string(ClassPage), inputs, console,
                                 [&](std::FILE* out) { writeHtml(out, groups, report, options); });
  close(console);
  return written;
}

}  // namespace history
