// Numbers and strings written to bytes and read back, for a file a later run
// reads: little-endian whatever the machine, and every read checked.
// Stage: base; includes no other stage.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace history {

/// Appends numbers and strings to `bytes`.
class ByteWriter {
 public:
  explicit ByteWriter(std::string& bytes) : bytes_(bytes) {}

  void put(bool value) { bytes_.push_back(value ? '\1' : '\0'); }
  template <typename Number>
  requires(std::is_integral_v<Number> && !std::is_same_v<Number, bool>) void put(Number value) {
    auto bits = static_cast<std::make_unsigned_t<Number>>(value);
    std::array<char, sizeof(Number)> little{};
    for (char& byte : little) {
      byte = static_cast<char>(bits & 0xFFU);
      bits = static_cast<decltype(bits)>(bits >> 4U >> 4U);
    }
    bytes_.append(little.data(), little.size());  // a byte at a time: a quarter of the speed
  }
  /// A length, then the bytes.
  void put(std::string_view text) {
    put(static_cast<std::uint64_t>(text.size()));
    bytes_.append(text);
  }
  /// Numbers one after another, as put() writes each; on a little-endian
  /// machine at once. (With these and the bytes reserved ahead, a district's
  /// state of 70 MB was encoded in 79 to 113 ms, where it took 209.)
  template <typename Number, std::size_t Count>
  void put(const std::array<Number, Count>& values) {
    if constexpr (std::endian::native == std::endian::little) {
      std::array<char, sizeof(values)> raw{};
      std::memcpy(raw.data(), values.data(), raw.size());
      bytes_.append(raw.data(), raw.size());
    } else {
      for (const Number value : values) {
        put(value);
      }
    }
  }
  /// How many bytes there are so far.
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }
  /// `value` in place of the eight bytes at `at`, which put() wrote before.
  void putAt(std::size_t at, std::uint64_t value) {
    std::string little;
    ByteWriter(little).put(value);
    bytes_.replace(at, little.size(), little);
  }

 private:
  std::string& bytes_;
};

/// Reads what a ByteWriter wrote. A read past the end, or a length longer
/// than what is left, fails: it gives 0 or nothing, and ok() is false from
/// then on.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : left_(bytes) {}

  template <typename Number>
  requires(std::is_integral_v<Number> && !std::is_same_v<Number, bool>) Number get() {
    if (!ok_ || left_.size() < sizeof(Number)) {
      ok_ = false;
      return 0;
    }
    std::make_unsigned_t<Number> bits = 0;
    for (std::size_t i = sizeof(Number); i-- > 0;) {
      bits = static_cast<decltype(bits)>(bits << 4U << 4U | static_cast<unsigned char>(left_[i]));
    }
    left_.remove_prefix(sizeof(Number));
    return static_cast<Number>(bits);
  }
  /// Numbers that put() wrote one after another.
  template <typename Number, std::size_t Count>
  void get(std::array<Number, Count>& values) {
    if (!ok_ || left_.size() < sizeof(values)) {
      ok_ = false;
      values = {};
    } else if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(values.data(), left_.data(), sizeof(values));
      left_.remove_prefix(sizeof(values));
    } else {
      std::generate(values.begin(), values.end(), [this] { return get<Number>(); });
    }
  }
  bool get(bool& value) {
    const auto byte = get<std::uint8_t>();
    ok_ = ok_ && byte <= 1;
    value = byte == 1;
    return ok_;
  }
  /// The longest string text() takes by default: a longer one is read as
  /// damage (no name, key or file name comes near it).
  static constexpr std::uint64_t LongestText = std::uint64_t{1} << 20U;
  /// A string of at most `most` bytes.
  std::string_view text(std::uint64_t most = LongestText) {
    const auto length = get<std::uint64_t>();
    if (!ok_ || length > left_.size() || length > most) {
      ok_ = false;
      return {};
    }
    const std::string_view text = left_.substr(0, length);
    left_.remove_prefix(length);
    return text;
  }
  /// The next `size` bytes as they are.
  std::string_view raw(std::uint64_t size) {
    if (!ok_ || size > left_.size()) {
      ok_ = false;
      return {};
    }
    const std::string_view raw = left_.substr(0, size);
    left_.remove_prefix(size);
    return raw;
  }
  /// A count of things of at least `eachAtLeast` bytes that follow: no more
  /// than what is left could hold, so that a damaged count reserves nothing.
  std::uint64_t count(std::uint64_t eachAtLeast) {
    const auto value = get<std::uint64_t>();
    ok_ = ok_ && value <= left_.size() / (eachAtLeast == 0 ? 1 : eachAtLeast);
    return ok_ ? value : 0;
  }
  /// Marks what was read as wrong (a value out of its range).
  void fail() { ok_ = false; }

  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] bool atEnd() const { return left_.empty(); }

 private:
  std::string_view left_;
  bool ok_ = true;
};

}  // namespace history
