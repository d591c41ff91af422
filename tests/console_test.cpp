/*
 * Checks number conversion, line input, time stamps, time differences and the standard streams by
 * comparing results with tables or with real descriptors. The line tests share a fixture that
 * points the reader at a temporary file and back at standard input afterwards. The stream tests
 * alter the process's own descriptors, so closing them happens in child processes, while the
 * printing test swaps standard output for a file and must put it back before it reports.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "console/clock.h"
#include "console/line_input.h"
#include "console/number.h"
#include "console/standard_streams.h"
#include "time_zone.h"

namespace {

using console::LineBuffer;

// ---- number conversion ------------------------------------------------------

struct ParseCase {
  const char* text;
  bool converts;
  std::int32_t value;
};

// A number beyond 32 bits still converts and keeps its low 32 bits: 4294967297 is 2^32 + 1 and
// gives 1, 2147483648 gives -2147483648. This holds past 64 bits too, as the row of 23 nines
// shows.
TEST(ParseInt, FollowsTheConversionTable) {
  // The last text is written as two literals because a hex escape would otherwise take the digit 5
  // into itself.
  const ParseCase cases[] = {
      {"42", true, 42},
      {"  -42xyz", true, -42},
      {"\t\v 3", true, 3},
      {"\r\n\f7", true, 7},
      {"+7", true, 7},
      {"007", true, 7},
      {"12 34", true, 12},
      {"3.9", true, 3},
      {"1e5", true, 1},
      {"0x1A", true, 0},
      {"4294967297", true, 1},
      {"2147483648", true, -2147483648},
      {"-2147483649", true, 2147483647},
      {"-2147483648", true, -2147483648},
      {"99999999999999999999999", true, -159383553},
      {"- 5", false, 0},
      {"-", false, 0},
      {"+- 5", false, 0},
      {"--5", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"abc", false, 0},
      {"x12", false, 0},
      {"\xe9"
       "5",
       false, 0},
  };
  for (const ParseCase& c : cases) {
    // 555 is no row's expected value, so finding it afterwards proves that a failed conversion
    // left the output untouched.
    std::int32_t value = 555;
    EXPECT_EQ(console::parseInt(c.text, value), c.converts) << '"' << c.text << '"';
    EXPECT_EQ(value, c.converts ? c.value : 555) << '"' << c.text << '"';
  }
}

// The limit is the value, not the count of digits: 29 digits that are mostly leading zeros give
// 12, while INT64_MAX plus one is refused. 4294967298, which wrapping to 32 bits would turn into
// 2, comes back whole.
TEST(ParseExactInt, RefusesWhatDoesNotFitInsteadOfWrapping) {
  struct ExactCase {
    const char* text;
    bool converts;
    std::int64_t value;
  };
  const ExactCase cases[] = {
      {" +2 apples", true, 2},
      {"4294967298", true, 4294967298},
      {"-4294967294", true, -4294967294},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"00000000000000000000000000012", true, 12},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"99999999999999999999999", false, 0},
      {"two", false, 0},
      {"", false, 0},
  };
  for (const ExactCase& c : cases) {
    std::int64_t value = 555;
    EXPECT_EQ(console::parseExactInt(c.text, value), c.converts) << c.text;
    EXPECT_EQ(value, c.converts ? c.value : 555) << c.text;
  }
}

TEST(UpperAscii, ChangesOnlyLowerCaseLetters) {
  EXPECT_EQ(console::upperAscii('y'), 'Y');
  EXPECT_EQ(console::upperAscii('Y'), 'Y');
  EXPECT_EQ(console::upperAscii('n'), 'N');
  EXPECT_EQ(console::upperAscii('a'), 'A');
  EXPECT_EQ(console::upperAscii('z'), 'Z');
  // The backquote and the opening brace stand just before 'a' and just after 'z', and '@' just
  // before 'A', so a range that is off by one shows here. 233 and 255 lie beyond ASCII.
  for (const int c : {int{'1'}, 0, int{'`'}, int{'{'}, int{'@'}, 233, 255}) {
    EXPECT_EQ(console::upperAscii(c), c) << c;
  }
}

// ---- line input ---------------------------------------------------------------

// Makes `bytes` the whole of the line reader's input.
class ReadLine : public ::testing::Test {
 protected:
  // Call it once in a test, as TearDown closes only the file held last. A failed ASSERT here
  // leaves this function but not the calling test.
  void feed(const std::string& bytes) {
    file_ = std::tmpfile();
    ASSERT_NE(file_, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file_), bytes.size());
    // The reader works on the descriptor, so the bytes must first leave the stdio buffer. Writing
    // them moved the offset to the end, hence the seek back to 0.
    ASSERT_EQ(std::fflush(file_), 0);
    ASSERT_EQ(lseek(fileno(file_), 0, SEEK_SET), 0);
    console::readInputFrom(fileno(file_));
  }
  void TearDown() override {
    // The reader is turned away from the file before it is closed, so that it doesn't keep a dead
    // descriptor for the next test. file_ stays null in a test that never calls feed.
    console::readInputFrom(STDIN_FILENO);
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }
  // Returns the buffer's text even when no line was read, so next(false) shows what a failed call
  // left behind.
  std::string next(bool expectLine = true) {
    EXPECT_EQ(console::readLine(line_), expectLine);
    return line_.data();
  }

  LineBuffer line_{};
  std::FILE* file_ = nullptr;
};

TEST_F(ReadLine, DropsOnlyTheCarriageReturnOfALineEnd) {
  // The third line ends in two carriage returns and a line feed: only the return next to the line
  // feed goes, the other is kept as text. The last line is a broken UTF-8 sequence, which must
  // pass unchanged.
  feed("abc\r\nab\rc\n  blanks stay \t\n\r\r\n\r\n\xe9\x80\n");
  EXPECT_EQ(next(), "abc");
  EXPECT_EQ(next(), "ab\rc");
  EXPECT_EQ(next(), "  blanks stay \t");
  EXPECT_EQ(next(), "\r");
  EXPECT_EQ(next(), "");
  EXPECT_EQ(next(), "\xe9\x80");
}

TEST_F(ReadLine, DeliversAnUnterminatedLastLineThenStaysAtEnd) {
  feed("first\n12");
  EXPECT_EQ(next(), "first");
  EXPECT_EQ(next(), "12");
  EXPECT_EQ(next(false), "12");
  EXPECT_EQ(next(false), "12");
}

TEST_F(ReadLine, LeavesTheBufferAloneWhenInputIsEmpty) {
  feed("");
  // A marker that would vanish if the reader cleared or ended the buffer before finding out that
  // there is no input.
  line_[0] = 'k';
  line_[1] = '\0';
  EXPECT_EQ(next(false), "k");
}

TEST_F(ReadLine, KeepsALoneCarriageReturnAtTheEndOfInput) {
  feed("ab\r");
  EXPECT_EQ(next(), "ab\r");
  EXPECT_EQ(next(false), "ab\r");
}

TEST_F(ReadLine, CutsLongLinesTo255CharactersAndDropsTheRest) {
  const std::string longLine(255, 'a');
  // The first line has 258 characters and loses "bcd"; the second has exactly 255 and loses
  // nothing. The rest of a cut line must be skipped up to its line feed, or it would turn up as
  // the next line.
  feed(longLine + "bcd\n" + longLine + "\n" + std::string(100000, 'x') + "\nnext\n");
  EXPECT_EQ(next(), longLine);
  EXPECT_EQ(next(), longLine);
  EXPECT_EQ(next(), std::string(255, 'x'));
  EXPECT_EQ(next(), "next");
}

TEST_F(ReadLine, TreatsAReadErrorAsEndOfInput) {
  // A directory can be opened for reading, but read() on it fails, which gives a real read error.
  const int directory = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  console::readInputFrom(directory);
  line_[0] = '\0';
  EXPECT_FALSE(console::readLine(line_));
  EXPECT_FALSE(console::readLine(line_));
  EXPECT_STREQ(line_.data(), "");
  close(directory);
}

// ---- clock --------------------------------------------------------------------

struct StampCase {
  console::CalendarTime time;
  const char* text;
};

void expectStamps(const char* zone, std::initializer_list<StampCase> cases) {
  // Lives until the loop is over, so the stamps are made while the zone is set. The expected
  // "(null)" is literal text, not a null pointer.
  const TimeZone inZone(zone);
  for (const StampCase& c : cases) {
    EXPECT_STREQ(console::timestampText(c.time), c.text) << zone << ' ' << c.time;
  }
}

TEST(TimestampText, WritesUtcWithZeroPaddedFields) {
  expectStamps("UTC0", {
                           {0, "Thu Jan 01 00:00:00 1970\n"},
                           {1073293387, "Mon Jan 05 09:03:07 2004\n"},
                           {1078236475, "Tue Mar 02 14:07:55 2004\n"},
                           {2147483647, "Tue Jan 19 03:14:07 2038\n"},
                           {2147483648, "Tue Jan 19 03:14:08 2038\n"},
                           {4102444800, "Fri Jan 01 00:00:00 2100\n"},
                           {-1, "(null)"},
                           {INT64_MIN, "(null)"},
                           {INT64_MAX, "(null)"},
                       });
}

// The local time decides, not the sign of the count: PST8 is 8 hours behind UTC, so 28800 seconds
// is the first moment of 1970 there and 28799 still belongs to 1969.
TEST(TimestampText, RefusesLocalTimesBefore1970) {
  expectStamps("PST8", {
                           {0, "(null)"},
                           {28799, "(null)"},
                           {28800, "Thu Jan 01 00:00:00 1970\n"},
                       });
}

// The first reading is 01:00 UTC and shows as 02:00, one hour ahead; the second, a day after the
// change on 28 March, is 02:00 UTC and shows as 04:00, two hours ahead.
TEST(TimestampText, FollowsSummerTime) {
  // Central European rules: summer time from the last Sunday of March.
  expectStamps("CET-1CEST,M3.5.0,M10.5.0/3", {
                                                 {1079830800, "Sun Mar 21 02:00:00 2004\n"},
                                                 {1080525600, "Mon Mar 29 04:00:00 2004\n"},
                                             });
}

TEST(TimestampText, OverwritesOneStorage) {
  const TimeZone inZone("UTC0");
  const char* first = console::timestampText(0);
  const char* second = console::timestampText(86400);
  // Both calls return the same address, so the first text is gone after the second call; a caller
  // who needs both must copy.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Fri Jan 02 00:00:00 1970\n");
}

TEST(SecondsBetween, IsTheExactSignedDifference) {
  EXPECT_EQ(console::secondsBetween(1088697695, 1088697600), 95.0);
  EXPECT_EQ(console::secondsBetween(1088697600, 1088697695), -95.0);
  EXPECT_EQ(console::secondsBetween(5, 5), 0.0);
  EXPECT_EQ(console::secondsBetween(2147483648 + 10, 2147483647), 11.0);
}

// Several of these differences don't fit in 64 signed bits, such as INT64_MAX - (-5) = 2^63 + 4. A
// double can't hold that sum exactly either, so both sides round to 2^63. The last row demands 7,
// which is lost if each reading becomes a double before subtracting, as both would round to 2^63.
TEST(SecondsBetween, NeverOverflowsForExtremeReadings) {
  constexpr double twoTo63 = 9223372036854775808.0;
  struct Case {
    console::CalendarTime later;
    console::CalendarTime earlier;
    double seconds;
  };
  const Case cases[] = {
      {-5, 0, -5.0},
      {INT64_MAX, -5, twoTo63 + 4.0},
      {INT64_MAX, -1, twoTo63},
      {-1, INT64_MAX, -twoTo63},
      {INT64_MAX, INT64_MIN, 2.0 * twoTo63},
      {INT64_MIN, INT64_MAX, -2.0 * twoTo63},
      {INT64_MAX, 0, twoTo63 - 1.0},
      {INT64_MIN, 0, -twoTo63},
      {INT64_MIN, -1, -twoTo63 + 1.0},
      {INT64_MAX, INT64_MAX - 7, 7.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::secondsBetween(c.later, c.earlier), c.seconds)
        << c.later << " - " << c.earlier;
  }
}

TEST(CalendarNow, ReadsTheSystemClock) {
  // Readings on both sides bracket the tested one, since the second may change between calls.
  const std::time_t before = std::time(nullptr);
  const console::CalendarTime now = console::calendarNow();
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

// ---- standard streams -----------------------------------------------------------

// Run in a child process: closes the descriptors `closed`, lets
// openStandardStreams fill them, and exits with 0 when each is then open on
// /dev/null for reading (0) or writing (1 and 2) and foundClosed says so
// of exactly these; with 1 when the call failed, with 2 plus the descriptor
// for the first one that is wrong, 5 plus it where foundClosed is wrong.
[[noreturn]] void closeAndReopen(std::initializer_list<int> closed) {
  for (const int fd : closed) {
    close(fd);
  }
  if (!console::openStandardStreams()) {
    _exit(1);
  }
  struct stat null {};
  stat("/dev/null", &null);
  for (const int fd : closed) {
    struct stat opened {};
    // F_GETFL also returns status flags, so the mask keeps just the access mode.
    const int access = fcntl(fd, F_GETFL) & O_ACCMODE;
    if (fstat(fd, &opened) != 0 || opened.st_rdev != null.st_rdev ||
        access != (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY)) {
      _exit(2 + fd);
    }
  }
  // Goes through the three descriptors, not just the closed ones, so one that stayed open must not
  // be reported as found closed.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (console::foundClosed(fd) != (std::find(closed.begin(), closed.end(), fd) != closed.end())) {
      _exit(5 + fd);
    }
  }
  _exit(0);
}

TEST(OpenStandardStreamsDeathTest, OpensDevNullOnEachClosedDescriptor) {
  // This style runs the test program anew for each child instead of carrying on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(closeAndReopen({STDIN_FILENO}), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(closeAndReopen({STDOUT_FILENO}), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(closeAndReopen({STDERR_FILENO}), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(closeAndReopen({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}),
              testing::ExitedWithCode(0), "");
}

TEST(OpenStandardStreams, LeavesOpenDescriptorsAlone) {
  struct stat before {};
  ASSERT_EQ(fstat(STDOUT_FILENO, &before), 0);
  EXPECT_TRUE(console::openStandardStreams());
  EXPECT_FALSE(console::foundClosed(STDOUT_FILENO));
  struct stat after {};
  ASSERT_EQ(fstat(STDOUT_FILENO, &after), 0);
  // Device and inode together identify a file, so equal pairs mean descriptor 1 still refers to
  // the same one.
  EXPECT_EQ(after.st_dev, before.st_dev);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// Texts of many lengths, some 170 KB in all, so that many a text meets the
// end of the 64 KiB block: each must reach standard output once, in order.
TEST(Print, WritesEveryTextOnceAndInOrderAcrossBlocks) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Text already waiting in stdout must reach the screen now, or it would land in the file after
  // the swap.
  std::fflush(stdout);
  const int screen = dup(STDOUT_FILENO);
  ASSERT_GE(dup2(fileno(file), STDOUT_FILENO), 0);
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string filler(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    console::print("%05d %s|\n", i, filler.c_str());
    // Builds the five-digit number without printf formatting: for 42, "100042" loses its first
    // character and leaves "00042".
    expected += std::to_string(100000 + i).substr(1) + " " + filler + "|\n";
  }
  // Must come before standard output is restored, or the text still held back would go to the
  // screen and be missing from the file.
  console::flushOutput();
  dup2(screen, STDOUT_FILENO);
  close(screen);
  // One byte more than expected, so that surplus output shows up as a longer string.
  std::string written(expected.size() + 1, '\0');
  ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
  written.resize(static_cast<std::size_t>(read(fileno(file), written.data(), written.size())));
  std::fclose(file);
  EXPECT_GT(expected.size(), 2U * 65536U);
  EXPECT_EQ(written, expected);
}

}  // namespace
