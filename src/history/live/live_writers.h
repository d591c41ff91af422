// The forms of the live view: a line per finished test for a pipe (text or
// JSON), the lines of the full screen, and a page that refreshes itself.
// Stage: live; includes base, read, model, class, write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "history/base/text.h"
#include "history/live/lesson.h"

namespace history {

/// What the view says beside the lesson: its window and its files.
struct LiveHeader {
  std::int64_t sinceDay = 0;  // days from 1970-01-01: the lesson's first day
  std::size_t files = 0;      // records files followed
  std::size_t filesGone = 0;  // of those, files that disappeared (their tests stay)
  // Files read anew that lost tests: "'x' shrank: 3 of its tests went".
  std::vector<std::string> shrunk{};
};

/// "2026-12-15 09:31:35  Ada  bound 10  17/20  85%  B  score 152\n".
std::string testLine(const FinishedTest& test, Display display);

/// The same as one JSON object on a line of its own.
std::string testJsonLine(const FinishedTest& test);

/// A line of the full screen, and how it is drawn.
struct ScreenLine {
  enum class Look { plain, heading, alert };
  std::string text;  // at most as wide as the screen
  Look look = Look::plain;
};

/// The full screen of `view`: `columns` wide and at most `rows` lines, the
/// rows per student last, cut to what fits.
std::vector<ScreenLine> screenLines(const LessonView& view, const LiveHeader& header,
                                    Display display, std::size_t columns, std::size_t rows);

/// The lesson as a page that reloads itself every `refreshSeconds`.
void writeLessonPage(std::FILE* out, const LessonView& view, const LiveHeader& header,
                     int refreshSeconds);

}  // namespace history
