// Replacing a file whole through SafeOutput: the new file's mode, links,
// and the old file left as it was by whatever keeps the new one from being
// finished.
#include "history/write/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using history::SafeOutput;

// A folder of its own for a test, removed afterwards.
class Scratch {
 public:
  // mkdtemp rewrites the X's in place, so the pattern must be a writable string; the path it
  // returns points into that string and is copied into root_ before the string goes.
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "output-file-test-XXXXXX").native();
    root_ = mkdtemp(pattern.data());
  }
  // Each test declares its Scratch before its SafeOutput, so the output is destroyed first, while
  // the folder still exists.
  ~Scratch() { fs::remove_all(root_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  [[nodiscard]] std::string path(const std::string& relative) const {
    return (root_ / relative).native();
  }
  // Writes `text` into `relative`, making its folders; its full path.
  [[nodiscard]] std::string file(const std::string& relative, const std::string& text) const {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before the path is handed back.
    std::ofstream(path) << text;
    return path.native();
  }
  // Every name in the folder and those below it, so that a temporary file
  // left anywhere shows.
  [[nodiscard]] std::set<std::string> names() const {
    std::set<std::string> found;
    // Folders are listed as entries of their own: kept/report.txt gives both "kept" and
    // "kept/report.txt".
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      found.insert(entry.path().lexically_relative(root_).native());
    }
    return found;
  }

 private:
  fs::path root_;
};

std::string contentsOf(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  // The mask drops the file type but keeps the set-id and sticky bits beside the permissions, so
  // that 02640 can be compared whole.
  return info.st_mode & 07777;
}

mode_t currentUmask() {
  // The mask can be read only by setting it, so it is 0 for the whole process until the next line
  // puts it back.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Writes `text` through `output`, opened on `path`, and commits it: the
// commit's errno.
int replace(SafeOutput& output, const std::string& path, const std::string& text,
            SafeOutput::Links links = SafeOutput::Links::followed) {
  // A failed open returns here, before the stream is used: it is null then.
  const int opened = output.open(path, links);
  if (opened != 0) {
    return opened;
  }
  // The result of fputs is dropped on purpose: a failed write has to show in what commit()
  // returns.
  std::fputs(text.c_str(), output.stream());
  return output.commit();
}

TEST(SafeOutput, GivesANewFileTheUmasksModeAndKeepsAnOldFilesMode) {
  struct Case {
    const char* what;
    std::optional<mode_t> before;  // none: no file yet
    mode_t after;
  };
  // With a umask of 022, for example, this is 0666 & ~0022 = 0644.
  const mode_t fresh = 0666 & ~currentUmask();
  for (const Case& test : std::vector<Case>{{"new file", std::nullopt, fresh},
                                            {"private file", 0600, 0600},
                                            {"read by all, written by none", 0444, 0444},
                                            {"set-group-id file", 02640, 02640}}) {
    SCOPED_TRACE(test.what);
    const Scratch scratch;
    const std::string path = scratch.path("report.txt");
    if (test.before) {
      (void)scratch.file("report.txt", "old\n");
      // The file was created under the umask, so chmod sets the exact mode the case asks for.
      ASSERT_EQ(chmod(path.c_str(), *test.before), 0);
    }
    SafeOutput output;
    // The commit must succeed over the 0444 file too, which an ordinary user could not open for
    // writing.
    ASSERT_EQ(replace(output, path, "new\n"), 0);
    EXPECT_EQ(contentsOf(path), "new\n");
    EXPECT_EQ(modeOf(path), test.after);
    EXPECT_EQ(scratch.names(), std::set<std::string>{"report.txt"});
  }
}

TEST(SafeOutput, FollowsALinkSoThatItStaysALinkOrReplacesTheLinkItself) {
  struct Case {
    SafeOutput::Links links;
    bool staysLink;
    const char* real;  // what the file the link leads to holds after
  };
  for (const Case& test : std::vector<Case>{{SafeOutput::Links::followed, true, "new\n"},
                                            {SafeOutput::Links::replaced, false, "old\n"}}) {
    SCOPED_TRACE(test.staysLink ? "followed" : "replaced");
    const Scratch scratch;
    const std::string real = scratch.file("kept/report.txt", "old\n");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    const std::string link = scratch.path("link.txt");
    // The link's text is relative and is resolved from the link's own folder, not from the working
    // directory.
    ASSERT_EQ(symlink("kept/report.txt", link.c_str()), 0);
    SafeOutput output;
    ASSERT_EQ(replace(output, link, "new\n", test.links), 0);
    EXPECT_EQ(fs::is_symlink(link), test.staysLink);
    // Reading goes through a link, so both cases give the new text here; the check on the real
    // file tells them apart.
    EXPECT_EQ(contentsOf(link), "new\n");
    EXPECT_EQ(contentsOf(real), test.real);
    EXPECT_EQ(scratch.names(), (std::set<std::string>{"kept", "kept/report.txt", "link.txt"}));
  }
  const Scratch scratch;
  (void)scratch.file("kept/report.txt", "old\n");
  const std::string link = scratch.path("link.txt");
  ASSERT_EQ(symlink("kept/report.txt", link.c_str()), 0);
  SafeOutput output;
  ASSERT_EQ(output.open(link), 0);
  // The expected path is made canonical because the temporary folder may itself be reached through
  // a link. No links argument was given to open(), so this also checks that following is the
  // default.
  EXPECT_EQ(output.target(), fs::canonical(scratch.path("kept/report.txt")).native())
      << "the new file is made in the folder of the file the link leads to";
}

TEST(SafeOutput, LeavesTheOldFileAndNoTemporaryFileWhenNotCommitted) {
  struct Case {
    const char* what;
    bool abandonedOutright;  // abandon() called, else the destructor alone
  };
  for (const Case& test : std::vector<Case>{{"abandoned", true}, {"destroyed", false}}) {
    SCOPED_TRACE(test.what);
    const Scratch scratch;
    const std::string path = scratch.file("report.txt", "old\n");
    {
      // The output lives in an inner scope, so that in the "destroyed" case its destructor has run
      // before the last checks.
      SafeOutput output;
      ASSERT_EQ(output.open(path), 0);
      std::fputs("new, never finished\n", output.stream());
      // Flushing moves the text out of the stdio buffer; otherwise an output writing straight into
      // the old file could pass the next check unnoticed.
      ASSERT_EQ(std::fflush(output.stream()), 0);
      EXPECT_EQ(contentsOf(path), "old\n") << "the old file is replaced only on commit";
      if (test.abandonedOutright) {
        output.abandon();
        EXPECT_EQ(output.stream(), nullptr);
        EXPECT_NE(output.commit(), 0) << "nothing is left to commit";
      }
    }
    EXPECT_EQ(contentsOf(path), "old\n");
    EXPECT_EQ(scratch.names(), std::set<std::string>{"report.txt"});
  }
}

// The file-size limit of the process, lowered for a test and put back after;
// SIGXFSZ is ignored meanwhile, so that a write past it fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignored before the limit is lowered, since the signal's default action ends the process;
    // once ignored, the write fails with EFBIG instead.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    // Only the soft limit changes. The hard one stays, so the destructor may raise the soft limit
    // again without privileges.
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Undone in reverse: the limit is back up before the signal regains its old handling.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

TEST(SafeOutput, FailsTheCommitOfAWriteThatFailedAndLeavesTheOldFile) {
  const Scratch scratch;
  const std::string path = scratch.file("report.txt", "old\n");
  SafeOutput output;
  int error = 0;
  {
    // The text is 65536 bytes, sixteen times the limit, so it cannot be written whole. The limit
    // ends with this scope, before the checks, so it does not touch what the test program writes
    // about them.
    const FileSizeLimit limit(4096);
    error = replace(output, path, std::string(64 * 1024, 'x'));
  }
  EXPECT_NE(error, 0);
  EXPECT_EQ(contentsOf(path), "old\n");
  EXPECT_EQ(scratch.names(), std::set<std::string>{"report.txt"});
}

TEST(SafeOutput, OpensNothingInAFolderThatIsNotThere) {
  const Scratch scratch;
  SafeOutput output;
  EXPECT_EQ(output.open(scratch.path("missing/report.txt")), ENOENT);
  EXPECT_EQ(output.stream(), nullptr);
  // An empty set shows that open() neither made the missing folder nor left a temporary file
  // elsewhere in the scratch folder.
  EXPECT_TRUE(scratch.names().empty());
}

TEST(TemporaryFileName, IsTheProgramsPrefixAndTwelveRandomHexDigits) {
  std::set<std::string> names;
  for (int i = 0; i < 8; ++i) {
    const std::string name = history::temporaryFileName();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    ASSERT_EQ(name.rfind(".plinkor-history-", 0), 0U) << name;
    const std::string digits = name.substr(std::string(".plinkor-history-").size());
    EXPECT_EQ(digits.size(), 12U) << name;
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    names.insert(name);
  }
  // Twelve hex digits are 48 bits; among the 28 pairs of eight evenly drawn names, a chance repeat
  // has odds of about 1 in 10^13.
  EXPECT_EQ(names.size(), 8U) << "eight names drawn at random are all different";
}

}  // namespace
