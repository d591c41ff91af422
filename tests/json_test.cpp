/*
 * Pins the exact text the JSON writers append to a caller's string, for strings, names and numbers
 * held in tenths. Malformed UTF-8 still gives a valid JSON string, with U+FFFD standing in for the
 * bad bytes.
 */
#include "history/write/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Json, StringsAreValidForAnyBytes) {
  struct Case {
    std::string bytes;
    std::string json;
    bool valid;
  };
  // Each byte of a malformed sequence gets its own U+FFFD: two for the overlong pair, three for
  // the surrogate.
  const std::vector<Case> cases{
      {"Ada", R"("Ada")", true},
      {"", R"("")", true},
      {"Bj\xc3\xb6rn \xe6\x9d\x8e", "\"Bj\xc3\xb6rn \xe6\x9d\x8e\"", true},
      {"a\"b\\c", R"("a\"b\\c")", true},
      {"\t\n\r\x01\x1b\x7f", R"("\t\n\r\u0001\u001b\u007f")", true},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")", true},
      {"\xff", "\"\xef\xbf\xbd\"", false},
      {"a\xc3", "\"a\xef\xbf\xbd\"", false},                                // cut sequence
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\"", false},                  // overlong
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"", false},  // surrogate
      {std::string("a\0b", 3), R"("a\u0000b")", true},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(history::appendJsonString(out, c.bytes), c.valid) << c.json;
    EXPECT_EQ(out, c.json);
  }
}

TEST(Json, NamesKeepTheirExactBytesWhenReplaced) {
  std::string out;
  history::appendJsonName(out, "Ada");
  EXPECT_EQ(out, R"("name":"Ada")");
  out.clear();
  // A lone f6 is not UTF-8, so name_bytes adds the whole name in hex, 42 6a f6 72 6e.
  history::appendJsonName(out, "Bj\xf6rn");
  EXPECT_EQ(out, "\"name\":\"Bj\xef\xbf\xbdrn\",\"name_bytes\":\"426af6726e\"");
}

TEST(Json, TenthsAreNumbersWithOneDecimal) {
  // In integers -5 / 10 is 0, which loses the sign that "-0.5" needs.
  const std::vector<std::pair<std::optional<std::int64_t>, std::string>> cases{
      {763, "76.3"},   {1000, "100.0"}, {0, "0.0"},
      {-300, "-30.0"}, {-5, "-0.5"},    {std::nullopt, "null"},
  };
  for (const auto& [tenths, text] : cases) {
    std::string out;
    history::appendJsonTenths(out, tenths);
    EXPECT_EQ(out, text) << tenths.value_or(-1);
  }
}

}  // namespace
