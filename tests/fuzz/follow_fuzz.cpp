// A few records files changed at random as a class's share can be (appends,
// an entry in halves, truncation, a file renamed over another, a pipe or a
// device under a file's name, a rewrite in place), with the live view's
// follower reading them between changes, a few bytes at a time or more.
// Once every file is a regular file again, its last line ended, what the
// follower shows must be what the report reads from the files as they are.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../whole_entry.h"
#include "fuzz_files.h"
#include "history/live/follower.h"
#include "history/read/reading.h"

namespace {

using fuzz_files::Bytes;

std::string entry(std::uint8_t pick) {
  static const char* const names[] = {"Ada", "Bo", "Cy", "Dan"};
  return test_entries::wholeEntry(
      {.name = names[pick % 4],
       .start = test_entries::DefaultStart + 60 * (pick / 4 % 3)});  // a few alike: copies
}

std::string contents(const std::filesystem::path& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    text.resize(static_cast<std::size_t>(info.st_size));
    text.resize(
        static_cast<std::size_t>(std::max<ssize_t>(pread(fd, text.data(), text.size(), 0), 0)));
  }
  if (fd >= 0) {
    close(fd);
  }
  return text;
}

void put(const std::filesystem::path& path, const std::string& text, int flags) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | flags, 0600);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::abort();
  }
  close(fd);
}

// Makes the file at `path` a regular file again, holding what it held.
void makeRegular(const std::filesystem::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    std::filesystem::remove(path);
    put(path, {}, O_TRUNC);
  }
}

// One change of the file `path`, of the kind and the size the bytes say.
void change(Bytes& bytes, const std::vector<std::filesystem::path>& files, std::size_t which) {
  const std::filesystem::path& path = files[which];
  const std::uint8_t kind = bytes.next();
  const std::uint8_t pick = bytes.next();
  std::string text = contents(path);
  switch (kind % 8) {
    case 0:
    case 1:
      makeRegular(path);
      put(path, entry(pick), O_APPEND);
      return;
    case 2: {  // half an entry, the rest to come
      makeRegular(path);
      const std::string whole = entry(pick);
      put(path, whole.substr(0, pick % whole.size()), O_APPEND);
      return;
    }
    case 3:
      makeRegular(path);
      truncate(path.c_str(), static_cast<off_t>(text.size() * pick / 256));
      return;
    case 4: {  // another file's bytes, and more, renamed over this one
      const std::filesystem::path passing = path.string() + ".new";
      put(passing, contents(files[pick % files.size()]) + entry(pick), O_TRUNC);
      std::filesystem::rename(passing, path);
      return;
    }
    case 5:  // a pipe or a device under its name
      std::filesystem::remove(path);
      if (pick % 2 == 0) {
        mkfifo(path.c_str(), 0600);
      } else {
        std::filesystem::create_symlink("/dev/zero", path);
      }
      return;
    case 6:  // an entry put in before the end, written over in place
    {
      makeRegular(path);
      const std::size_t at = text.size() * pick / 256;
      put(path, text.substr(0, at) + entry(pick / 2) + text.substr(at), 0);
      return;
    }
    default:  // a byte changed in place
      if (!text.empty()) {
        makeRegular(path);
        text[pick % text.size()] = static_cast<char>(bytes.next());
        put(path, text, 0);
      }
      return;
  }
}

std::string key(const history::TestRecord& test) {
  std::string facts = test.player;
  for (const std::int64_t fact :
       {history::secondsOf(test.start), history::secondsOf(test.end),
        static_cast<std::int64_t>(test.elapsedSeconds), std::int64_t{test.bound},
        std::int64_t{test.right}, std::int64_t{test.percent}, std::int64_t{test.score}}) {
    facts += "|" + std::to_string(fact);
  }
  return facts + "|" + test.grade;
}

void readAll(history::Follower& follower) {
  while (follower.check([] { return false; }).more) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setenv("TZ", "UTC0", 1);
  const std::filesystem::path folder = fuzz_files::scratchFolder("follow-fuzz");
  const std::vector<std::filesystem::path> files = {folder / "a.txt", folder / "b.txt",
                                                    folder / "c.txt"};
  std::vector<std::string> arguments;
  for (const auto& path : files) {
    put(path, {}, O_TRUNC);
    arguments.push_back(path.string());
  }
  Bytes bytes(data, size);
  const std::uint8_t slice = bytes.next();
  history::Lesson lesson({}, false);
  history::Follower follower(arguments, history::Selection{}, lesson,
                             slice < 128 ? slice + 1U : history::Follower::SliceBytes);
  readAll(follower);
  while (!bytes.done()) {
    const std::uint8_t step = bytes.next();
    change(bytes, files, step % files.size());
    if (step / files.size() % 2 == 0) {
      readAll(follower);
    }
  }
  // A last line without its line end waits while followed, and counts when
  // read through: ended here, the line is whole to both readers.
  for (const auto& path : files) {
    makeRegular(path);
    if (const std::string text = contents(path); !text.empty() && !text.ends_with('\n')) {
      put(path, "\n", O_APPEND);
    }
  }
  readAll(follower);

  std::vector<std::string> shown;
  for (const history::TestRecord& test : follower.shownTests()) {
    shown.push_back(key(test));
  }
  std::vector<std::string> read;
  history::readTests(arguments, history::Selection{},
                     [&](const history::TestRecord& test, history::TestOrder) {
                       read.push_back(key(test));
                       return true;
                     });
  std::sort(shown.begin(), shown.end());
  std::sort(read.begin(), read.end());
  if (shown != read) {
    std::abort();
  }
  std::filesystem::remove_all(folder);
  return 0;
}
