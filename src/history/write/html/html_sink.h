// Writing HTML quickly and safely: text gathered in a buffer and written in
// large pieces, numbers and dates formatted without allocating, and every
// string escaped unless it is Markup.
// Stage: write (write/html); includes base, read, model, class.
//
// Markup is the writer's own string literals, or text that escaping made
// (Escaped). A player's name, typed freely and read from a file, can reach
// the page only through escaping.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "history/base/timestamp.h"
#include "history/write/html/chart.h"

namespace history::html {

/// Appends `text` with & < > " ' as character references, fit for element
/// content and quoted attribute values.
void appendEscaped(std::string& out, std::string_view text);

/// Markup that the sink writes as it is: a string literal of the writer's
/// own (converted implicitly, and only when compiling), or markup built of
/// such (ofTrustedBuild, for the style sheet). Nothing read converts to it.
class Markup {
 public:
  template <std::size_t N>
  // cppcheck-suppress noExplicitConstructor
  consteval Markup(const char (&literal)[N])  // NOLINT(*-explicit-*): literals are markup
      : text_(literal, N - 1) {}

  /// Markup the program built from its own literals and numbers alone.
  static Markup ofTrustedBuild(std::string_view built) { return Markup(built); }

  [[nodiscard]] std::string_view text() const { return text_; }

 private:
  explicit Markup(std::string_view text) : text_(text) {}

  std::string_view text_;
};

/// Text made fit for element content and quoted attribute values by
/// escaping: the sink writes it as it is.
class Escaped {
 public:
  explicit Escaped(std::string_view raw = {}) { appendEscaped(text_, raw); }
  [[nodiscard]] std::string_view text() const { return text_; }

 private:
  std::string text_;
};

/// A number with `decimals` decimals.
struct Fixed {
  double value;
  int decimals;
};
/// A number as "%.15g" writes it.
struct General {
  double value;
};
/// A coordinate with at most one decimal (chart::appendNumber).
struct Coordinate {
  double value;
};
/// A whole number with leading zeros to `width` digits.
struct Padded {
  int value;
  int width;
};
/// A time as "2004-03-02 14:06" (with `seconds`, "…:20"); "unknown" for none.
struct Stamp {
  Timestamp time;
  bool seconds;
};
/// A date as "2004-03-02"; "unknown" for none.
struct Date {
  Timestamp time;
};

/// Output gathered in a buffer and written to its FILE in large pieces, the
/// rest when it is destroyed. Numbers are formatted with to_chars, so nothing
/// is allocated per value written.
class Sink {
 public:
  // Room for what spills and a little more: below glibc's 128 KiB, where
  // each buffer would be a mapping of its own (20,000 report cards, with the
  // style sheet made once: 3.0 s with 128 KiB, 2.2 s so).
  explicit Sink(std::FILE* file) : file_(file) { text_.reserve(Spill + Spill / 4); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  Sink(Sink&&) = delete;
  Sink& operator=(Sink&&) = delete;
  ~Sink() { std::fwrite(text_.data(), 1, text_.size(), file_); }

  Sink& operator<<(const Markup& markup) {
    text_ += markup.text();
    return spill();
  }
  Sink& operator<<(const Escaped& escaped) {
    text_ += escaped.text();
    return spill();
  }
  /// Any other text (a string, a string_view, a pointer to characters) is
  /// escaped. An array of characters, as a literal is, goes to Markup.
  template <typename Text>
  requires(std::is_convertible_v<const Text&, std::string_view> && !std::is_array_v<Text>) Sink&
  operator<<(const Text& text) {
    appendEscaped(text_, text);
    return spill();
  }
  template <std::integral Number>
  requires(!std::same_as<Number, char> && !std::same_as<Number, bool>) Sink& operator<<(
      Number value) {
    return put(value);
  }
  Sink& operator<<(Fixed number) {
    return put(number.value, std::chars_format::fixed, number.decimals);
  }
  Sink& operator<<(General number) {
    constexpr int Digits = 15;
    return put(number.value, std::chars_format::general, Digits);
  }
  Sink& operator<<(Coordinate number) {
    chart::appendNumber(text_, number.value);
    return spill();
  }
  Sink& operator<<(std::span<const chart::Point> points) {
    chart::appendPointList(text_, points);
    return spill();
  }
  Sink& operator<<(Padded number) {
    std::array<char, 16> digits{};
    const auto [end, error] =
        std::to_chars(digits.data(), digits.data() + digits.size(), number.value);
    const auto length = static_cast<int>(end - digits.data());
    text_.append(static_cast<std::size_t>(std::max(number.width - length, 0)), '0');
    text_.append(digits.data(), end);
    return spill();
  }
  Sink& operator<<(Stamp stamp) {
    const Timestamp& t = stamp.time;
    if (!t.known) {
      return *this << "unknown";
    }
    *this << Date{t} << " " << Padded{t.hour, 2} << ":" << Padded{t.minute, 2};
    return stamp.seconds ? *this << ":" << Padded{t.second, 2} : *this;
  }
  Sink& operator<<(Date date) {
    const Timestamp& t = date.time;
    if (!t.known) {
      return *this << "unknown";
    }
    return *this << Padded{t.year, 4} << "-" << Padded{t.month, 2} << "-" << Padded{t.day, 2};
  }

 private:
  static constexpr std::size_t Spill = 1 << 16;

  template <typename Number, typename... Format>
  Sink& put(Number value, Format... format) {
    std::array<char, 64> digits{};
    const auto [end, error] =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, format...);
    text_.append(digits.data(), error == std::errc{} ? end : digits.data());
    return spill();
  }

  Sink& spill() {
    if (text_.size() >= Spill) {
      std::fwrite(text_.data(), 1, text_.size(), file_);
      text_.clear();
    }
    return *this;
  }

  std::FILE* file_;
  std::string text_;
};

}  // namespace history::html
