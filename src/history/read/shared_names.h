// The player names that two or more of a report's records files hold: a
// test can be a copy of another only when both bear the same name's bytes,
// so the copy filter need see only the tests of these names.
// Stage: read; includes base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace history {

/// Names that at least two inputs hold, known by a keyed 64-bit hash of
/// their bytes. Two names that share a hash are both held: a name held by
/// mistake only sends its tests through the filter, which still counts them
/// right.
class SharedNames {
 public:
  SharedNames() = default;
  /// The names whose hashes (by hashOf) are `hashes`; with `everyName`,
  /// they are all the names the inputs hold, and every name is taken as held
  /// without a look. (A file of 400,000 tests, 3,000 names, and a copy of
  /// its first half: 901 ms with the look, 790 without, 758 before the scan.)
  explicit SharedNames(const std::vector<std::uint64_t>& hashes, bool everyName = false);

  /// True when `name` (a test's player, exact bytes) may be held by two inputs.
  [[nodiscard]] bool holds(std::string_view name) const {
    return everyName_ || (!hashes_.empty() && hashes_.contains(hashOf(name)));
  }
  [[nodiscard]] std::size_t size() const { return hashes_.size(); }

  static std::uint64_t hashOf(std::string_view name);

 private:
  struct AsItIs {  // the values are hashes already
    std::size_t operator()(std::uint64_t hash) const { return hash; }
  };
  std::unordered_set<std::uint64_t, AsItIs> hashes_;
  bool everyName_ = false;
};

/// Bytes read from a file at a time by the scan, on each thread. (With
/// blocks of 1 MiB, zeroed, a report of six files of 3 MB in all peaked at
/// 10.2 MB of RSS; with these, 7.4 MB, and 7.6 MB before the scan was made.)
constexpr std::size_t NameScanBlock = std::size_t{256} * 1024;

/// Files are looked over in pieces of this many bytes, so that a large file
/// is shared among the threads.
constexpr std::uint64_t NamePieceBytes = std::uint64_t{8} << 20;

/// Looks over `files` (as readTests gets them) for every name on a name line
/// ("Test results for NAME:", LF or CR LF) and gives those that two or more
/// inputs hold; an input named twice holds its names twice. Names of damaged
/// entries may be among them. A file that cannot be opened, or a folder,
/// holds none. Nothing when an input cannot be read twice (standard input,
/// a pipe, a device) or a read fails: then every test must go through the
/// filter. Reads on up to `threads` threads, each a piece of `pieceBytes`
/// of a file at a time.
std::optional<SharedNames> findSharedNames(const std::vector<std::string>& files, unsigned threads,
                                           std::uint64_t pieceBytes = NamePieceBytes);

/// The threads this process may run on at once (sched_getaffinity); at least 1.
unsigned usableThreads();

}  // namespace history
