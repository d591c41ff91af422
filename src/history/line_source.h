// Lines from a file descriptor, read in large blocks.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace history {

/// Reads lines from a descriptor in blocks of BlockSize bytes into one buffer
/// of its own, so a file of any size and lines of any length are read in
/// constant memory, without an allocation per line.
class LineSource {
 public:
  /// Reads from `fd` from its current position; does not own or close it.
  explicit LineSource(int fd);

  /// The next line, without its LF or CR LF; the view stays valid until the
  /// next call. LF ends a line; a CR directly before the LF, or at the very end
  /// of the input, is dropped; any other byte, zero included, is kept. A line
  /// longer than LongestLine bytes (its line end not counted) is cut to its
  /// first LongestLine bytes and the rest of it is read and dropped. A last
  /// line without a line end still counts. False at end of input or on a read
  /// error, and on every call after that.
  bool next(std::string_view& line);

  /// True when a read error (not the end of input) was met.
  [[nodiscard]] bool failed() const { return failed_; }

  /// True when the line next() gave last was cut to LongestLine bytes.
  [[nodiscard]] bool cut() const { return cut_; }

  /// No line of a records entry comes near this length.
  static constexpr std::size_t LongestLine = 1024;
  /// Bytes asked for by one read.
  static constexpr std::size_t BlockSize = std::size_t{256} * 1024;

 private:
  bool nextAfterRead(std::string_view& line);
  bool fill();
  std::string_view finish(std::size_t start, std::size_t rawLength, bool dropped);

  int fd_;
  std::vector<char> buffer_;  // a block and a line's start, allocated once
  std::size_t begin_ = 0;     // the first byte not yet handed out
  std::size_t end_ = 0;       // one past the last byte read
  bool ended_ = false;        // end of input or a read error has been met
  bool failed_ = false;       // a read error has been met
  bool cut_ = false;          // the last line was cut
};

}  // namespace history
