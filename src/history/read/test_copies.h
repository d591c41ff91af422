// Tests that reach the report twice: a class's records files get copied (a
// sync tool's conflict copy beside the original, a file named twice, a
// folder and a file inside it), and a copied test must count once.
// Stage: read; includes base.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "history/read/test_record.h"

namespace history {

/// Tells the tests of a file from copies of tests that an earlier file gave.
/// Two entries are the same test when every recorded fact agrees: the name's
/// bytes, the bound, start, end, elapsed time and every figure. Within one
/// file equal entries are separate tests (fed from a pipe, the drill can
/// finish two alike in one second), so a test counts as many times as the
/// file that holds it most often holds it.
///
/// Each test is known by 128 bits of keyed hash (SipHash-1-3 under two keys
/// drawn for this run), so no file can be made to collide with another's
/// tests, and two different tests are taken for one with a chance of about
/// 2^-128 per pair.
class CopyFilter {
 public:
  /// With `filesInTurns`, files are read a part at a time, in turns (as a
  /// live view follows them): a file's count of a test is kept while others
  /// are read. Without it each file is read through before the next, and a
  /// file whose number is no longer the latest is not met again.
  explicit CopyFilter(bool filesInTurns = false);

  /// False when `test`, read from the file (or reading of a file) that
  /// `file` names, is a copy of one that another file gave; true otherwise,
  /// and the test is then remembered. A file followed as it grows keeps its
  /// number; read again from its start, it takes a new one, so that what it
  /// gives again counts once.
  bool isNew(const TestRecord& test, std::uint32_t file);

  /// The file whose test the one isNew() last found a copy of: one that
  /// holds that test at least as often as the file being read has so far.
  [[nodiscard]] std::uint32_t lastHolder() const { return lastHolder_; }

  /// How many tests were found to be copies.
  [[nodiscard]] std::uint64_t copies() const { return copies_; }

 private:
  using Fingerprint = std::pair<std::uint64_t, std::uint64_t>;
  // How often a test was met: in the file being read, and at most in any
  // one file before (`mostIn` is that file). Once isNew() has met a test,
  // `most` is at least 1.
  struct Count {
    std::uint32_t file = 0;
    std::uint32_t inFile = 0;
    std::uint32_t most = 0;
    std::uint32_t mostIn = 0;
  };

  // The counts by fingerprint in an open table: a power-of-two count of
  // slots, at most half of them used; a print's first slot is the low bits
  // of its first half (itself a keyed hash), a taken slot sends the search
  // to the next. A slot whose `most` is 0 is free. Growing moves slots in
  // one pass, where a map of nodes chased a pointer a test: a live view
  // reading 750,000 tests spent 13 % of its samples (perf) rehashing that map.
  class Counts {
   public:
    // The count of `print`, a new one (all 0) the first time.
    Count& operator[](const Fingerprint& print);

   private:
    struct Slot {
      Fingerprint print;
      Count count;
    };
    Slot& slotOf(const Fingerprint& print);
    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };

  // A test's count in a file other than the one that met it last.
  struct InFile {
    Fingerprint print;
    std::uint32_t file = 0;
    bool operator==(const InFile&) const = default;
  };
  struct InFileHash {
    std::size_t operator()(const InFile& key) const { return key.print.first ^ key.file; }
  };

  [[nodiscard]] Fingerprint fingerprintOf(const TestRecord& test);
  void turnTo(const Fingerprint& print, Count& count, std::uint32_t file);

  std::array<std::uint64_t, 4> keys_{};
  Counts seen_;
  std::string facts_;  // a test's facts, laid out to be hashed
  bool filesInTurns_ = false;
  std::unordered_map<InFile, std::uint32_t, InFileHash> setAside_;
  std::uint64_t copies_ = 0;
  std::uint32_t lastHolder_ = 0;
};

}  // namespace history
