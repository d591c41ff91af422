// The command line of plinkor-history.
// Stage: top; includes base, read, model, class, write, live.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "history/class/sort_key.h"
#include "history/class/week_goal.h"

namespace history {

/// What the report shows and of which tests.
struct Options {
  enum class Format { table, csv, html, json };
  using SortKey = history::SortKey;
  std::vector<std::string> files;        // "-" is standard input
  std::optional<std::string> player;     // only this player's tests
  bool foldNames = true;                 // names that differ only in case and blanks are one
  std::optional<std::int64_t> sinceDay;  // days since 1970, inclusive
  std::optional<std::int64_t> untilDay;
  Format format = Format::table;
  std::optional<std::string> output;    // a file to write instead of standard output
  std::optional<std::int64_t> asOfDay;  // the day the report is made for; today without
  bool attentionOnly = false;           // only the students flagged for attention
  bool byBound = false;                 // the table's rows per player and bound
  bool studentRows = false;             // with CSV, a row per student, not per test
  std::optional<std::string> roster;    // a file of the class's names, one per line
  std::optional<SortKey> sort;          // by name without; worst first with --attention
  bool live = false;                    // follow the files as tests finish
  std::optional<WeekGoal> goal;         // the week's practice asked for
  enum class Gradebook { canvas, moodle };
  std::optional<Gradebook> gradebook;  // a CSV for the school's gradebook, of the roster's pupils
  bool digest = false;               // the weekly digest, in the form -o's name asks for (forms.h)
  std::optional<std::string> from;   // the sender of the digest's mail
  std::optional<unsigned> jobs;      // threads that read the files; without, one per usable CPU
  std::optional<std::string> state;  // a file the figures' reading goes on from, and keeps
};

/// The most threads -j takes.
constexpr unsigned MostJobs = 1024;

/// What the command line asks for.
enum class Request { report, help, version, usageError };

/// Reads the command line into `options`. A usage error has been reported on
/// standard error when it returns Request::usageError.
Request parseOptions(int argc, char** argv, Options& options);

/// The help text.
void printUsage(std::FILE* out);

}  // namespace history
