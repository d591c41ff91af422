// Reading the tests of several records files, in order, through a selection.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "history/model.h"
#include "history/options.h"

namespace history {

/// Which tests a report takes.
struct Selection {
  std::optional<std::string> player;
  bool foldNames = false;
  std::optional<std::int64_t> sinceDay;
  std::optional<std::int64_t> untilDay;

  static Selection from(const Options& options);
  [[nodiscard]] bool takes(const TestRecord& test) const;
  /// Whether the test is of the player asked for (of every player without one).
  [[nodiscard]] bool takesPlayer(const TestRecord& test) const;
  /// Whether the test started within the days asked for (any test without a
  /// window; none of unknown start with one).
  [[nodiscard]] bool takesDay(const TestRecord& test) const;
};

/// What reading one file came to.
struct FileOutcome {
  std::string name;
  bool read = false;  // false when it could not be opened or read through
  std::uint64_t skippedLines = 0;
  std::uint64_t outsideWindow = 0;  // the player's tests left out by --since or --until
};

/// The names of a roster file, one per line (a UTF-8 byte order mark at its
/// start and a CR before the line end are dropped, empty lines are passed
/// over), or nothing after a message.
std::optional<std::vector<std::string>> readRoster(const std::string& path);
/// Memory ran out while reading a file: said on standard error, with the
/// file's name, where it was thrown.
struct OutOfMemoryReading : std::bad_alloc {};

/// Hands each selected test to `use`, with its place in the order, file by
/// file ("-" is standard input). Stops early when `use` returns false. A file
/// that cannot be read is reported on standard error and passed over.
/// Throws OutOfMemoryReading when memory runs out, in `use` or in reading.
std::vector<FileOutcome> readTests(const std::vector<std::string>& files,
                                   const Selection& selection,
                                   const std::function<bool(const TestRecord&, TestOrder)>& use);

}  // namespace history
