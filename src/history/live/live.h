// plinkor-history --live: the class at work, followed as tests finish.
// Stage: live; includes base, read, model, class, write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/base/text.h"
#include "history/model/state_file.h"
#include "history/read/reading.h"
#include "history/read/roster.h"

namespace history {

/// What the live view follows and how it shows it.
struct LiveRequest {
  std::vector<std::string> arguments;  // files and folders, as given
  Selection selection;                 // the lesson's days and player
  Roster roster;                       // the class; no pupils without one
  bool json = false;                   // into a pipe: a JSON object a line
  std::optional<std::string> page;     // -o: a page replaced after each change
  Display display;
  std::optional<LessonStarts> starts;  // --state: where each file's lesson begins
};

/// How often the files are checked, in milliseconds.
constexpr int LiveCheckMilliseconds = 1000;
/// How often the page reloads itself, in seconds.
constexpr int LivePageRefreshSeconds = 5;

/// Follows the files until `q`, Ctrl-C, SIGTERM or SIGHUP: on a terminal as
/// a full screen, into a pipe or a file as a line per finished test, and with
/// `page` also as a page. The exit status: 0, or 1 when output could not be
/// written or no file could be followed.
int followLive(const LiveRequest& request);

}  // namespace history
