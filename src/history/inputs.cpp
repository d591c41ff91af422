/*
 * Turns the arguments of a command line into one ordered list of files to read. Plain arguments
 * pass straight through, while a folder is walked by collect and its finds are sorted by
 * readEarlier before they join the list. Repeats are dropped once at the end, over all arguments
 * together. Folders that cannot be read do not stop the work: they are noted in the same Inputs
 * that carries the files.
 */
#include "history/inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "history/text.h"

namespace history {
namespace {

namespace fs = std::filesystem;

bool startsWithFolded(std::string_view text, std::string_view start) {
  // The size test comes first, since std::equal reads as many characters of `text` as `start` has.
  return text.size() >= start.size() &&
         std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
           // tolower is undefined for negative values, which a plain char above 0x7F can be.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// stat follows links, so a linked folder named as an argument is searched, though collect passes
// over those it meets inside.
bool isFolder(const std::string& path) {
  struct stat info {};
  return path != "-" && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string cannotLook(const fs::path& folder, const std::error_code& error) {
  return "cannot read folder '" + safeText(folder.native(), Display{}) + "': " + error.message();
}

// The records files under `folder`, at any depth, unsorted.
void collect(const fs::path& folder, std::vector<std::string>& found, Inputs& inputs) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  // The error_code overloads do not throw on a failed read: the loop ends, the files found so far
  // stay, and the problem is noted once below.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    const std::string name = entry.path().filename().native();
    if (name.starts_with('.')) {
      continue;
    }
    // Errors in `kind` are not reported: an entry whose type cannot be told counts as neither
    // folder nor file.
    std::error_code kind;
    if (entry.is_symlink(kind) && entry.is_directory(kind)) {
      continue;  // a linked folder may lead back up
    }
    if (entry.is_directory(kind)) {
      collect(entry.path(), found, inputs);
    } else if (entry.is_regular_file(kind) && isRecordsFileName(name)) {
      found.push_back(entry.path().native());
    }
  }
  if (error) {
    inputs.problems.push_back(cannotLook(folder, error));
  }
}

// Device and inode, where the file can be looked at.
std::pair<dev_t, ino_t> identityOf(const std::string& path) {
  struct stat info {};
  if (path == "-" || stat(path.c_str(), &info) != 0) {
    return {0, 0};
  }
  return {info.st_dev, info.st_ino};
}

// Keeps each file once, where it is first named.
void dropRepeats(std::vector<std::string>& files) {
  std::set<std::pair<dev_t, ino_t>> seen;
  std::erase_if(files, [&](const std::string& path) {
    const auto identity = identityOf(path);
    // {0, 0} stands for no identity. Without this test, all missing files would count as one and
    // only the first would be reported.
    return identity != std::pair<dev_t, ino_t>{0, 0} && !seen.insert(identity).second;
  });
}

// Folder by folder, and in each the drill's own records.txt before the
// others, so that a copy of it is the one said to hold copies.
bool readEarlier(const std::string& a, const std::string& b) {
  const fs::path pathA(a);
  const fs::path pathB(b);
  const auto key = [](const fs::path& path) {
    // False sorts before true, so "a/records.txt" comes before "a/records-old.txt", and both
    // before "b/records.txt".
    return std::tuple(path.parent_path().native(), path.filename() != "records.txt",
                      path.filename().native());
  };
  return key(pathA) < key(pathB);
}

}  // namespace

bool isRecordsFileName(const std::string& name) {
  constexpr std::string_view start = "records";
  constexpr std::string_view end = ".txt";
  // The shortest name that passes is "records.txt" itself, 7 + 4 = 11 characters.
  if (name.size() < start.size() + end.size() || !startsWithFolded(name, start)) {
    return false;
  }
  return startsWithFolded(std::string_view(name).substr(name.size() - end.size()), end);
}

Inputs expandInputs(const std::vector<std::string>& arguments) {
  Inputs inputs;
  for (const std::string& argument : arguments) {
    if (!isFolder(argument)) {
      inputs.files.push_back(argument);
      continue;
    }
    std::vector<std::string> found;
    // A folder counts as empty only if the walk added no problem; otherwise one unreadable folder
    // would be told of twice.
    const std::size_t problems = inputs.problems.size();
    collect(argument, found, inputs);
    if (found.empty() && inputs.problems.size() == problems) {
      inputs.emptyFolders.push_back(argument);
    }
    std::sort(found.begin(), found.end(), readEarlier);
    inputs.files.insert(inputs.files.end(), found.begin(), found.end());
  }
  dropRepeats(inputs.files);
  return inputs;
}

}  // namespace history
