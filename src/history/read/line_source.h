// Lines from a file descriptor, read in large blocks.
// Stage: read; includes base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace history {

/// Reads lines from a descriptor in blocks of BlockSize bytes into one buffer
/// of its own, so a file of any size and lines of any length are read in
/// constant memory, without an allocation per line.
class LineSource {
 public:
  /// Reads from `fd` from its current position; does not own or close it.
  /// `held` and `dropped` are what heldLine() and heldLineDropped() gave
  /// when an earlier source stopped: the line they begin goes on here.
  explicit LineSource(int fd, std::string_view held = {}, bool dropped = false);

  /// The next line, without its LF or CR LF; the view stays valid until the
  /// next call. LF ends a line; a CR directly before the LF, or at the very end
  /// of the input, is dropped; any other byte, zero included, is kept. A line
  /// longer than LongestLine bytes (its line end not counted) is cut to its
  /// first LongestLine bytes and the rest of it is read and dropped. A last
  /// line without a line end still counts, unless the last line is held back.
  /// False at end of input or on a read error, and on every call after that
  /// until readOn().
  bool next(std::string_view& line);

  /// With `hold`, a last line without a line end is taken as one still being
  /// written: at the end of input it is kept, not handed out, and continues
  /// with the bytes that readOn() finds after it.
  void holdLastLine(bool hold) { holdLastLine_ = hold; }

  /// After the end of input or a read error, reads on from where reading
  /// stopped: bytes appended since then come next.
  void readOn() { ended_ = failed_ = spent_ = false; }

  /// Reads no more than `bytes` from the descriptor: past them the input is
  /// taken to end for now, and budgetSpent() tells that more may follow.
  void limitTo(std::uint64_t bytes) { budget_ = bytes; }
  [[nodiscard]] bool budgetSpent() const { return spent_; }

  /// Reads the descriptor from `offset` on with pread, leaving its position
  /// alone, so that several sources can read parts of one descriptor at once.
  void readAt(std::uint64_t offset) {
    offset_ = offset;
    positioned_ = true;
  }

  /// The start of a line held back at the end of input (at most
  /// LongestLine + 1 bytes of it), and whether bytes of its middle were
  /// dropped: what a later source goes on from.
  [[nodiscard]] std::string_view heldLine() const {
    return {buffer_.data() + begin_, end_ - begin_};
  }
  [[nodiscard]] bool heldLineDropped() const { return dropped_; }

  /// Bytes read from the descriptor so far.
  [[nodiscard]] std::uint64_t bytesRead() const { return bytesRead_; }
  /// Bytes of the descriptor handed out in lines so far (when no middle of
  /// a long line was dropped): where the line after the last one given starts.
  [[nodiscard]] std::uint64_t bytesHandedOut() const { return bytesRead_ - (end_ - begin_); }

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
  std::string_view finish(std::size_t start, std::size_t rawLength);

  int fd_;
  std::vector<char> buffer_;  // a block and a line's start, allocated once
  std::size_t begin_ = 0;     // the first byte not yet handed out
  std::size_t end_ = 0;       // one past the last byte read
  std::uint64_t bytesRead_ = 0;
  bool ended_ = false;    // end of input or a read error has been met
  bool failed_ = false;   // a read error has been met
  bool cut_ = false;      // the last line was cut
  bool dropped_ = false;  // bytes of the middle of the line at begin_ were dropped
  bool holdLastLine_ = false;
  bool spent_ = false;  // the budget ran out before the input did
  std::uint64_t budget_ = std::numeric_limits<std::uint64_t>::max();
  bool positioned_ = false;   // read with pread from offset_ (see readAt)
  std::uint64_t offset_ = 0;  // where the bytes read start, when positioned_
};

}  // namespace history
