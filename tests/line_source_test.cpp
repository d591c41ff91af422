#include "history/read/line_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using history::LineSource;

constexpr std::size_t Block = LineSource::BlockSize;
constexpr std::size_t Longest = LineSource::LongestLine;

// An input and the lines it must give.
struct Lines {
  std::string input;
  std::vector<std::string> lines;
};

Lines operator+(Lines first, const Lines& second) {
  first.input += second.input;
  first.lines.insert(first.lines.end(), second.lines.begin(), second.lines.end());
  return first;
}

// Lines of 64 bytes (63 and a LF), `bytes` of them in all (a multiple of 64),
// to put what follows at a block's edge.
Lines filler(std::size_t bytes) {
  Lines out;
  for (std::size_t i = 0; i < bytes / 64; ++i) {
    out.lines.push_back(std::string(62, 'f') + static_cast<char>('a' + i % 26));
    out.input += out.lines.back() + "\n";
  }
  return out;
}

// `length` bytes that differ along the way, so a line cut at the wrong place
// or put together from the wrong pieces shows.
std::string pattern(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += static_cast<char>('A' + (i * 7 + i / 26) % 26);
  }
  return text;
}

// What follows a line that next() cut to LongestLine bytes.
constexpr std::string_view CutMark = "<cut>";

std::string cut(const std::string& line) { return line + std::string(CutMark); }

struct Outcome {
  std::vector<std::string> lines;  // a cut one followed by CutMark
  bool failed = false;
};

Outcome readAll(int fd) {
  LineSource source(fd);
  Outcome out;
  std::string_view line;
  while (source.next(line)) {
    out.lines.emplace_back(line);  // copied before the next call moves it
    if (source.cut()) {
      out.lines.back() += CutMark;
    }
  }
  EXPECT_FALSE(source.next(line)) << "the end stays the end";
  out.failed = source.failed();
  return out;
}

Outcome readFromFile(const std::string& input) {
  std::FILE* file = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), file);
  std::fflush(file);
  lseek(fileno(file), 0, SEEK_SET);
  Outcome out = readAll(fileno(file));
  std::fclose(file);
  return out;
}

// A non-blocking pipe that holds at most one byte at a time: every read
// returns one byte or finds the pipe empty.
Outcome readFromTricklingPipe(const std::string& input) {
  std::array<int, 2> ends{};
  EXPECT_EQ(pipe(ends.data()), 0);
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  std::thread writer([&input, in = ends[1]] {
    for (const char byte : input) {
      EXPECT_EQ(write(in, &byte, 1), 1);
      int waiting = 1;
      while (ioctl(in, FIONREAD, &waiting) == 0 && waiting > 0) {
        std::this_thread::yield();
      }
    }
    close(in);
  });
  Outcome out = readAll(ends[0]);
  writer.join();
  close(ends[0]);
  return out;
}

void expectRead(const Outcome& read, const Lines& expected, const std::string& what) {
  EXPECT_EQ(read.lines, expected.lines) << what;
  EXPECT_FALSE(read.failed) << what;
}

TEST(LineSource, SplitsInputIntoLines) {
  const std::string zeros("a\0b\n\0\n", 6);
  const std::string longLine = pattern(3 * Block + 5);
  const std::string cutAtCr = pattern(Longest - 1) + "\r";
  const std::string edgeLine = std::string(63, 'e') + "\r";  // the CR ends a block
  const std::vector<std::pair<const char*, Lines>> cases{
      {"empty input", {"", {}}},
      {"a lone LF is an empty line", {"\n", {""}}},
      {"LF ends lines", {"ab\ncd\n", {"ab", "cd"}}},
      {"CR LF ends lines", {"ab\r\n\r\ncd\r\n", {"ab", "", "cd"}}},
      {"a lone CR is kept", {"a\rb\n\rc\n", {"a\rb", "\rc"}}},
      {"only the CR right before the LF goes", {"a\r\r\n", {"a\r"}}},
      {"a last line without a line end", {"ab\ncd", {"ab", "cd"}}},
      {"a CR at the very end goes", {"ab\n\r", {"ab", ""}}},
      {"zero bytes are ordinary", {zeros, {zeros.substr(0, 3), zeros.substr(4, 1)}}},
      {"a line of LongestLine bytes is whole",
       {pattern(Longest) + "\r\nx\n", {pattern(Longest), "x"}}},
      {"a line one byte longer is cut",
       {pattern(Longest + 1) + "\r\nx\n", {cut(pattern(Longest)), "x"}}},
      {"a line over several blocks is cut, its rest dropped",
       {longLine + "\r\nx\n", {cut(longLine.substr(0, Longest)), "x"}}},
      {"a long last line without a line end", {longLine, {cut(longLine.substr(0, Longest))}}},
      {"a LF as a block's last byte",
       filler(Block - 64) + Lines{std::string(63, 'e') + "\nx\n", {std::string(63, 'e'), "x"}}},
      {"a CR LF split between two blocks",
       filler(Block - 64) + Lines{edgeLine + "\nx\n", {edgeLine.substr(0, 63), "x"}}},
      {"lines across two block edges",
       filler(Block - 64) + Lines{pattern(100) + "\n", {pattern(100)}} + filler(Block - 128) +
           Lines{pattern(200) + "\r\nx", {pattern(200), "x"}}},
      {"a long line across a block edge",
       filler(Block - 64) + Lines{pattern(3000) + "\nx\n", {cut(pattern(Longest)), "x"}}},
      {"a line cut right after a CR, its LF opening a block",
       filler(Block - 2048) +
           Lines{cutAtCr + std::string(2048 - Longest, 'z') + "\nx\n", {cut(cutAtCr), "x"}}},
      {"a cut line whose kept bytes end in a CR, its LF opening a block",
       filler(Block - 2048) +
           Lines{pattern(Longest) + "\r" + std::string(2047 - Longest, 'z') + "\nx\n",
                 {cut(pattern(Longest)), "x"}}},
  };
  for (const auto& [what, expected] : cases) {
    expectRead(readFromFile(expected.input), expected, what);
    if (expected.input.size() < 4096) {
      expectRead(readFromTricklingPipe(expected.input), expected,
                 std::string(what) + ", one byte at a time");
    }
  }
}

void ignoreSignal(int /*signal*/) {}

TEST(LineSource, RetriesReadsInterruptedBySignals) {
  struct sigaction interrupt {};
  interrupt.sa_handler = ignoreSignal;  // no SA_RESTART: a blocked read fails with EINTR
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &interrupt, &before), 0);
  std::array<int, 2> ends{};
  ASSERT_EQ(pipe(ends.data()), 0);
  std::thread writer([reader = pthread_self(), in = ends[1]] {
    // The reader is blocked on the empty pipe for most of these signals.
    for (int i = 0; i < 50; ++i) {
      pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(write(in, "ab\ncd", 5), 5);
    close(in);
  });
  const Outcome out = readAll(ends[0]);
  writer.join();
  close(ends[0]);
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"ab", "cd"}));
  EXPECT_FALSE(out.failed);
}

TEST(LineSource, ReportsReadErrors) {
  const int directory = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  const Outcome out = readAll(directory);  // read() fails with EISDIR
  close(directory);
  EXPECT_TRUE(out.lines.empty());
  EXPECT_TRUE(out.failed);
}

}  // namespace
