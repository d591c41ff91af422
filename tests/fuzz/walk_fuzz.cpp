// Arbitrary bytes as a small tree of folders, records files, links, hidden
// entries and other files in a scratch folder; the folder walk must find
// what a plain recursive walk by the documented rules finds, in the same
// order, and so must a walk that keeps its listings after the tree changed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "history/read/inputs.h"

namespace {

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

// Names that meet the rules: records files in any case and their copies,
// names sorting before and after '/', hidden ones and others.
constexpr std::array<std::string_view, 14> Names{"records.txt",
                                                 "Records.TXT",
                                                 "records-1.txt",
                                                 "records (2).txt",
                                                 "a",
                                                 "a-b",
                                                 "a b",
                                                 "ab",
                                                 ".hidden",
                                                 "records.txt.bak",
                                                 "notes",
                                                 ".records.txt",
                                                 "recordstxt",
                                                 "z"};

// Builds a tree under `root` from the bytes, three an entry: what it is,
// the folder it goes in, its name.
class Tree {
 public:
  explicit Tree(std::string root) { folders_.push_back(std::move(root)); }

  void grow(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at + 3 <= size; at += 3) {
      add(data[at], folders_[data[at + 1] % folders_.size()], Names[data[at + 2] % Names.size()]);
    }
  }

  [[nodiscard]] const std::vector<std::string>& files() const { return files_; }

  // Every folder as if last changed a minute ago, so that the walk keeps
  // their listings.
  void age() const {
    timespec now{};
    check(clock_gettime(CLOCK_REALTIME, &now) == 0);
    const std::array<timespec, 2> times{now, timespec{now.tv_sec - 60, now.tv_nsec}};
    for (const std::string& folder : folders_) {
      check(utimensat(AT_FDCWD, folder.c_str(), times.data(), 0) == 0);
    }
  }

 private:
  void add(std::uint8_t what, const std::string& folder, std::string_view name) {
    const std::string path = folder + "/" + std::string(name);
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 || path.size() > 1000) {
      return;
    }
    switch (what % 8) {
      case 0:
      case 1:
        if (mkdir(path.c_str(), 0755) == 0) {
          folders_.push_back(path);
        }
        break;
      case 2:
        close(open(path.c_str(), O_WRONLY | O_CREAT, 0644));
        files_.push_back(path);
        break;
      case 3:  // a link to a folder: passed over
        static_cast<void>(symlink(folders_[what % folders_.size()].c_str(), path.c_str()));
        break;
      case 4:  // a link to a file: read as the file, once
        if (!files_.empty()) {
          static_cast<void>(symlink(files_[what % files_.size()].c_str(), path.c_str()));
        }
        break;
      case 5:  // a link to nothing
        static_cast<void>(symlink("nowhere", path.c_str()));
        break;
      case 6:  // another name of a file: read once
        if (!files_.empty()) {
          static_cast<void>(link(files_[what % files_.size()].c_str(), path.c_str()));
        }
        break;
      default:  // no regular file
        static_cast<void>(mkfifo(path.c_str(), 0644));
        break;
    }
  }

  std::vector<std::string> folders_;
  std::vector<std::string> files_;
};

bool recordsName(std::string_view name) {
  const auto folded = [](std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
  };
  return name.size() >= 11 && folded(name.substr(0, 7)) == "records" &&
         folded(name.substr(name.size() - 4)) == ".txt";
}

// The documented rules, walked the plain way: by whole paths, recursively.
void walk(const std::string& folder, std::vector<std::string>& found,
          std::vector<std::string>& problems) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    problems.push_back(folder);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat entry {};
    struct stat target {};
    if (name.starts_with('.') || lstat(path.c_str(), &entry) != 0) {
      continue;
    }
    if (S_ISDIR(entry.st_mode)) {
      walk(path, found, problems);
    } else if (recordsName(name) && stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
      found.push_back(path);
    }
  }
}

history::Inputs expected(const std::vector<std::string>& arguments) {
  history::Inputs inputs;
  std::vector<std::string>& files = inputs.files;
  for (const std::string& argument : arguments) {
    struct stat info {};
    if (stat(argument.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      files.push_back(argument);
      continue;
    }
    std::vector<std::string> found;
    std::vector<std::string> problems;
    walk(argument, found, problems);
    check(problems.empty());  // all is readable here
    if (found.empty()) {
      inputs.emptyFolders.push_back(argument);
    }
    const auto key = [](const std::string& path) {
      const std::size_t slash = path.rfind('/');
      const std::string name = path.substr(slash + 1);
      return std::tuple(path.substr(0, slash), name != "records.txt", name);
    };
    std::sort(found.begin(), found.end(),
              [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    files.insert(files.end(), found.begin(), found.end());
  }
  std::set<std::pair<dev_t, ino_t>> seen;
  std::erase_if(files, [&](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && !seen.insert({info.st_dev, info.st_ino}).second;
  });
  return inputs;
}

bool same(const history::Inputs& a, const history::Inputs& b) {
  return a.files == b.files && a.problems == b.problems && a.emptyFolders == b.emptyFolders;
}

const std::string& scratch() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "walk-fuzz-XXXXXX").native();
    check(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string root = scratch() + "/tree";
  std::filesystem::remove_all(root);
  check(mkdir(root.c_str(), 0755) == 0);
  Tree tree(root);
  // The first half made before the kept walks, the second after them.
  const std::size_t half = size / 6 * 3;
  tree.grow(data, half);
  std::vector<std::string> arguments{root};
  if (!tree.files().empty() && size > 0) {  // a file named beside its folder
    arguments.push_back(tree.files()[data[0] % tree.files().size()]);
  }
  tree.age();
  history::KeptListings kept;
  for (int walks = 0; walks < 2; ++walks) {
    check(same(history::expandInputs(arguments, &kept), expected(arguments)));
  }
  tree.grow(data + half, size - half);
  const history::Inputs now = expected(arguments);
  check(same(history::expandInputs(arguments), now));
  check(same(history::expandInputs(arguments, &kept), now));
  return 0;
}
