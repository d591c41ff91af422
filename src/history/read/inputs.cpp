#include "history/read/inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "history/base/text.h"

namespace history {
namespace {

bool startsWithFolded(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return path != "-" && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string cannotLook(const std::string& folder, int error) {
  return "cannot read folder '" + safeText(folder, Display{}) + "': " + std::strerror(error);
}

// `name` inside the folder `path`, spelt as the folder was.
std::string inside(const std::string& path, const std::string& name) {
  return path.ends_with('/') ? path + name : path + '/' + name;
}

// The drill's own records.txt before its copies, so that a copy of it is
// the one said to hold copies; the copies in byte order.
bool readEarlier(const std::string& a, const std::string& b) {
  return std::pair(a != "records.txt", std::string_view(a)) <
         std::pair(b != "records.txt", std::string_view(b));
}

// Folders this deep or less are opened by their whole path: the system
// looks up a short path for little, and opendir makes two calls fewer than
// fdopendir. Deeper ones are opened relative to their parent, so that the
// walk does not cost as the square of the depth.
constexpr int ByPathDepth = 8;
// Up to this many folders stay open for their sub-folders to be opened
// relative to them; beyond, they are opened by their whole path, so that a
// deep tree never runs out of file descriptors.
constexpr int OpenFoldersKept = 64;

// A folder kept open while its sub-folders wait, to open them relative to
// it: as a listing (DIR) or, where its kept listing was used, as a descriptor.
class OpenFolder {
 public:
  OpenFolder(DIR* dir, int fd, int& open) : dir_(dir), fd_(fd), open_(open) { ++open_; }
  ~OpenFolder() {
    if (dir_ != nullptr) {
      closedir(dir_);
    } else {
      close(fd_);
    }
    --open_;
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  OpenFolder(OpenFolder&&) = delete;
  OpenFolder& operator=(OpenFolder&&) = delete;

  [[nodiscard]] int fd() const { return dir_ != nullptr ? dirfd(dir_) : fd_; }

 private:
  DIR* dir_;
  int fd_;
  int& open_;
};

// A folder still to be looked through: by its name in `parent` where the
// parent is open, else by its path.
struct Waiting {
  std::shared_ptr<const OpenFolder> parent;
  std::string name;
  std::string path;
  int depth = 0;  // the folder walked is 0
};

// What one folder holds.
struct Listing {
  std::vector<std::string> files;    // records files, by name, in reading order
  std::vector<std::string> folders;  // sub-folders, by name, in byte order
  bool keepable = true;              // no entry had to be looked at: a link may change unseen
};

// A stat's file type as readdir gives it.
unsigned char typeOf(mode_t mode) {
  if (S_ISDIR(mode)) {
    return DT_DIR;
  }
  if (S_ISREG(mode)) {
    return DT_REG;
  }
  return S_ISLNK(mode) ? DT_LNK : DT_UNKNOWN;
}

// How an entry is taken, when its kind is known.
enum class Kind { folder, recordsFile, other };

// A folder is looked into, a records file read (also through a link);
// linked folders, hidden entries and anything else are passed over.
Kind kindOf(int folder, const char* name, unsigned char type, bool& keepable) {
  if (name[0] == '.') {
    return Kind::other;
  }
  const bool recordsName = isRecordsFileName(name);
  struct stat info {};
  if (type == DT_UNKNOWN) {  // a file system that does not say: looked at
    keepable = false;
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return Kind::other;
    }
    type = typeOf(info.st_mode);
  }
  if (type == DT_DIR) {
    return Kind::folder;
  }
  if (!recordsName) {
    return Kind::other;
  }
  if (type == DT_LNK) {  // a link to a records file counts as the file
    keepable = false;
    return fstatat(folder, name, &info, 0) == 0 && S_ISREG(info.st_mode) ? Kind::recordsFile
                                                                         : Kind::other;
  }
  return type == DT_REG ? Kind::recordsFile : Kind::other;
}

// Lists the open folder `dir`; the error that cut the listing short, or 0.
int list(DIR* dir, Listing& listing) {
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const auto* name = static_cast<const char*>(entry->d_name);
    switch (kindOf(dirfd(dir), name, entry->d_type, listing.keepable)) {
      case Kind::folder:
        listing.folders.emplace_back(name);
        break;
      case Kind::recordsFile:
        listing.files.emplace_back(name);
        break;
      case Kind::other:
        break;
    }
    errno = 0;
  }
  const int error = errno;
  std::sort(listing.files.begin(), listing.files.end(), readEarlier);
  std::sort(listing.folders.begin(), listing.folders.end());
  return error;
}

// The records files of one folder, by their paths.
struct Found {
  std::string folder;
  std::vector<std::string> files;
};

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a folder is as it was: an entry made or removed changes its
// modification time, and any change its change time, which no one can set.
bool sameFolder(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && sameTime(a.st_mtim, b.st_mtim) &&
         sameTime(a.st_ctim, b.st_ctim);
}

// Nanoseconds from `earlier` to `later`.
std::int64_t nanosecondsBetween(const timespec& earlier, const timespec& later) {
  constexpr std::int64_t PerSecond = 1'000'000'000;
  return (static_cast<std::int64_t>(later.tv_sec) - earlier.tv_sec) * PerSecond +
         (later.tv_nsec - earlier.tv_nsec);
}

// Whether a listing made now can be used again: an entry made within the
// same tick of the file system's clock as the listing leaves the folder's
// times as they were, so a folder is kept only when its last change is
// older than any file system's tick (FAT's is 2 seconds).
bool settledSince(const struct stat& folder) {
  constexpr std::int64_t Settled = 3'000'000'000;
  timespec now{};
  return clock_gettime(CLOCK_REALTIME, &now) == 0 &&
         nanosecondsBetween(folder.st_mtim, now) >= Settled;
}

}  // namespace

// A folder's listing and what the folder looked like when it was made.
struct KeptListings::Folder {
  struct stat seen {};
  Listing listing;
  bool settled = false;    // may be used again while the folder stands as seen
  std::uint64_t walk = 0;  // the last walk that met it

  [[nodiscard]] bool stands(const struct stat& now) const {
    return settled && sameFolder(seen, now);
  }
  void listed(const struct stat& now, Listing fresh) {
    settled = fresh.keepable && settledSince(now);
    seen = now;
    listing = std::move(fresh);
  }
};

KeptListings::KeptListings()
    : folders(std::make_unique<std::unordered_map<std::string, Folder>>()) {}
KeptListings::~KeptListings() = default;

namespace {

// One argument's folder walked: each folder opened once, by its path while
// that is short and relative to its parent below, so that the walk costs as
// the entries do and not as the square of the depth; with `kept`, a folder
// that stands as it was listed is not listed again.
class Walk {
 public:
  Walk(Inputs& inputs, KeptListings* kept, std::uint64_t walk)
      : inputs_(inputs), kept_(kept), walk_(walk) {}

  // The records files under `root`, in reading order.
  std::vector<std::string> filesUnder(const std::string& root) {
    waiting_.push_back({nullptr, root, root, 0});
    while (!waiting_.empty()) {
      Waiting next = std::move(waiting_.back());
      waiting_.pop_back();
      lookThrough(next);
    }
    // Folder by folder in byte order of their paths, as a listing of the
    // whole tree would give them.
    std::sort(found_.begin(), found_.end(),
              [](const Found& a, const Found& b) { return a.folder < b.folder; });
    std::vector<std::string> files;
    for (Found& folder : found_) {
      std::move(folder.files.begin(), folder.files.end(), std::back_inserter(files));
    }
    return files;
  }

 private:
  [[nodiscard]] static int at(const Waiting& folder) {
    return folder.parent ? folder.parent->fd() : AT_FDCWD;
  }
  [[nodiscard]] static const char* nameIn(const Waiting& folder) {
    return folder.parent ? folder.name.c_str() : folder.path.c_str();
  }

  static DIR* listingOf(int fd) {
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr && fd >= 0) {
      const int error = errno;
      close(fd);
      errno = error;
    }
    return dir;
  }

  [[nodiscard]] static int openFolder(const Waiting& folder, int at) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.parent ? O_NOFOLLOW : 0);
    return openat(at, nameIn(folder), flags);
  }

  void lookThrough(const Waiting& folder) {
    if (kept_ != nullptr) {
      lookAgain(folder, (*kept_->folders)[folder.path]);
    } else {
      readListing(folder, folder.parent ? listingOf(openFolder(folder, at(folder)))
                                        : opendir(folder.path.c_str()));
    }
  }

  // The listing of the folder open as `dir`, its records files found and
  // its sub-folders to look through; none when it could not be opened.
  std::optional<Listing> readListing(const Waiting& folder, DIR* dir) {
    if (dir == nullptr) {
      inputs_.problems.push_back(cannotLook(folder.path, errno));
      return std::nullopt;
    }
    auto held = std::make_shared<const OpenFolder>(dir, -1, open_);
    Listing listing;
    if (const int error = list(dir, listing); error != 0) {
      inputs_.problems.push_back(cannotLook(folder.path, error));
      listing.keepable = false;
    }
    take(folder, listing, std::move(held));
    return listing;
  }

  // The kept listing while the folder stands as it was, else a new one,
  // kept. Looked at without opening it where its sub-folders are opened by
  // their paths.
  void lookAgain(const Waiting& folder, KeptListings::Folder& kept) {
    struct stat now {};
    if (kept.listing.folders.empty() || folder.depth < ByPathDepth) {
      const int follow = folder.parent ? AT_SYMLINK_NOFOLLOW : 0;
      if (fstatat(at(folder), nameIn(folder), &now, follow) == 0 && kept.stands(now)) {
        take(folder, kept.listing, nullptr);
        kept.walk = walk_;
        return;
      }
    }
    const int fd = openFolder(folder, at(folder));
    const bool looked = fd >= 0 && fstat(fd, &now) == 0;
    if (looked && kept.stands(now)) {
      take(folder, kept.listing, std::make_shared<const OpenFolder>(nullptr, fd, open_));
      kept.walk = walk_;
      return;
    }
    std::optional<Listing> listing = readListing(folder, listingOf(fd));
    if (listing && looked) {
      kept.listed(now, std::move(*listing));
      kept.walk = walk_;
    }
  }

  // The records files of `listing` found, and its sub-folders to look
  // through, opened relative to `held` while it is open.
  void take(const Waiting& folder, const Listing& listing, std::shared_ptr<const OpenFolder> held) {
    if (!listing.files.empty()) {
      Found found{folder.path, {}};
      for (const std::string& name : listing.files) {
        found.files.push_back(inside(folder.path, name));
      }
      found_.push_back(std::move(found));
    }
    if (open_ > OpenFoldersKept) {
      held.reset();
    }
    // Taken from the back: the first in byte order is looked through first.
    const int depth = folder.depth + 1;
    for (auto name = listing.folders.rbegin(); name != listing.folders.rend(); ++name) {
      waiting_.push_back(
          {depth <= ByPathDepth ? nullptr : held, *name, inside(folder.path, *name), depth});
    }
  }

  Inputs& inputs_;
  KeptListings* kept_;
  std::uint64_t walk_;
  std::vector<Waiting> waiting_;
  std::vector<Found> found_;
  int open_ = 0;  // folders held open
};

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
    return identity != std::pair<dev_t, ino_t>{0, 0} && !seen.insert(identity).second;
  });
}

}  // namespace

bool isRecordsFileName(const std::string& name) {
  constexpr std::string_view start = "records";
  constexpr std::string_view end = ".txt";
  if (name.size() < start.size() + end.size() || !startsWithFolded(name, start)) {
    return false;
  }
  return startsWithFolded(std::string_view(name).substr(name.size() - end.size()), end);
}

Inputs expandInputs(const std::vector<std::string>& arguments, KeptListings* kept) {
  Inputs inputs;
  const std::uint64_t walk = kept != nullptr ? ++kept->walks : 0;
  for (const std::string& argument : arguments) {
    if (!isFolder(argument)) {
      inputs.files.push_back(argument);
      continue;
    }
    const std::size_t problems = inputs.problems.size();
    std::vector<std::string> found = Walk(inputs, kept, walk).filesUnder(argument);
    if (found.empty() && inputs.problems.size() == problems) {
      inputs.emptyFolders.push_back(argument);
    }
    std::move(found.begin(), found.end(), std::back_inserter(inputs.files));
  }
  if (kept != nullptr) {  // folders no longer met are forgotten
    std::erase_if(*kept->folders, [&](const auto& folder) { return folder.second.walk != walk; });
  }
  dropRepeats(inputs.files);
  return inputs;
}

}  // namespace history
