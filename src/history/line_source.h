// Lines of a file, read in large blocks.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace history {

/// Reads lines from a file descriptor in large blocks.
class LineSource {
 public:
  explicit LineSource(int fd) : fd_(fd) {}

  /// The next line, without its LF or CR LF; the view stays valid until the
  /// next call. A line longer than LongestLine bytes is cut there. A last
  /// line without a line end still counts. False at end of input or on a
  /// read error.
  bool next(std::string_view& line);

  /// True when a read error (not the end) was met.
  [[nodiscard]] bool failed() const { return failed_; }

  static constexpr std::size_t LongestLine = 1024;

 private:
  bool refill();

  int fd_;
  std::array<char, 65536> block_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  std::string line_;
};

}  // namespace history
