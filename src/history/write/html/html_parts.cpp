/*
 * Writes pieces of a report directly into a Sink, so the order of calls is the order on the page.
 * Titles, names and words pass through escaping, while tags, mark classes, symbols and style
 * sheets go in unescaped as Markup. Both mark writers walk studentMarks() and share one helper,
 * differing only in how they choose a mark. The last two functions return values and touch no
 * sink.
 */
#include "history/write/html/html_parts.h"

#include "history/base/figures.h"
#include "history/base/text.h"
#include "history/class/student_marks.h"
#include "history/write/html/html_style.h"
#include "history/write/html/html_writer.h"

namespace history {
namespace html {
namespace {

// A mark as the page and the card show it: a colour (by class) and a symbol
// beside the word, so that it reads without colour too.
void writeMark(Sink& sink, const StudentMark& mark, std::string_view text) {
  sink << " <span class=\"flag " << Markup::ofTrustedBuild(mark.markClass) << "\">"
       << Markup::ofTrustedBuild(mark.symbol) << " " << text << "</span>";
}

}  // namespace

// A name as the reports show it (quoted where blanks or quotes at its ends
// would hide a difference), as HTML text.
Escaped htmlName(std::string_view raw) { return Escaped(history::shownName(raw, Display{true})); }

void writeHead(Sink& sink, const std::string& title, bool card) {
  // The policy blocks scripts and outside loads, so styles must stay inline and images must be
  // data: URLs. The empty icon stops browsers requesting one.
  sink << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "style-src 'unsafe-inline'; img-src data:\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          "<link rel=\"icon\" href=\"data:,\">\n<title>";
  sink << safeText(title, Display{true});
  // Both sheets are built on the first call, whichever is wanted, and reused afterwards.
  static const std::string sheet = styleSheet();
  static const std::string cardSheet = cardStyleSheet();  // the same for every card
  // Browsers don't decode character references inside a style element, so escaping would break
  // selectors such as ".row>span".
  sink << "</title>\n<style>" << html::Markup::ofTrustedBuild(card ? cardSheet : sheet)
       << "</style>\n</head>\n";
}

void writeFlags(Sink& sink, unsigned flags) {
  for (const StudentMark& mark : studentMarks()) {
    if ((flags & mark.flag) != 0) {
      writeMark(sink, mark, mark.word);
    }
  }
}

// The figure changeBy names must be set, since it is dereferenced unchecked; any other changeBy
// writes nothing.
void writeChange(Sink& sink, const Student& student) {
  if (student.changeBy == Student::ChangeBy::growth) {
    sink << "growth " << signedTenthsText(*student.growthTenths) << " at bound "
         << student.growthBound;
  } else if (student.changeBy == Student::ChangeBy::trend) {
    sink << "trend " << signedTenthsText(*student.trendTenths);
  }
}

void writeStanding(Sink& sink, const Student& student) {
  for (const StudentMark& mark : studentMarks()) {
    if (markHolds(mark, student)) {
      writeMark(sink, mark, markText(mark, student));
    }
  }
}

// Why a student is flagged, with the figures that made it so.
void writeReasons(Sink& sink, const Student& student, const char* lead) {
  // The lead goes before the first reason written and ", " before later ones; with no reason, not
  // even the lead appears. Low and Idle with 482 tenths and 40 days give ": recent 48.2%, 40 days
  // since the last test".
  const char* separator = lead;
  if ((student.flags & (Low | Falling)) != 0 && student.recentTenths) {
    sink << separator << "recent " << tenthsText(*student.recentTenths) << "%";
    separator = ", ";
  }
  if ((student.flags & Falling) != 0) {
    writeChange(sink << separator, student);
    separator = ", ";
  }
  if ((student.flags & Idle) != 0 && student.idleDays) {
    sink << separator << *student.idleDays << " days since the last test";
    separator = ", ";
  }
  if ((student.flags & NoTests) != 0) {
    sink << separator << "on the roster, no test";
    separator = ", ";
    for (std::size_t i = 0; i < student.didYouMean.size(); ++i) {
      // Testing i == 0 first keeps "or" away from a single name: "; did you mean A?", but "; did
      // you mean A, B or C?". The bdi keeps a right-to-left name from reordering the text around
      // it.
      sink << (i == 0 ? "; did you mean " : (i + 1 == student.didYouMean.size() ? " or " : ", "))
           << html::Markup::ofTrustedBuild("<bdi class=\"name\">")
           << htmlName(student.didYouMean[i]) << html::Markup::ofTrustedBuild("</bdi>")
           << (i + 1 == student.didYouMean.size() ? "?" : "");
    }
  }
  if ((student.flags & TooHard) != 0) {
    sink << separator << "at bound " << student.latestBound << "; did well at " << student.backTo;
  }
}

// Each bound's tests and average percent: "10: 12 tests, 73.2%".
void writeBounds(Sink& sink, const std::vector<Group>& groups, const Student& student) {
  const char* separator = "";
  // These are positions in `groups`, so it must be the same vector they were made for.
  for (const std::size_t index : student.groups) {
    const Group& group = groups[index];
    sink << separator << group.bound << ": " << group.tests
         << (group.tests == 1 ? " test, " : " tests, ") << tenthsText(averagePercentTenths(group))
         << "%";
    separator = "; ";
  }
}

}  // namespace html

HtmlOptions htmlOptionsFor(const std::optional<std::string>& player) {
  if (!player) {
    return {};
  }
  HtmlOptions options;
  options.title = "Progress of " + *player + " in plinkor";
  options.sectionsOnly = true;
  return options;
}

std::string htmlText(std::string_view raw) {
  std::string text;
  // Escaping comes last, to cover whatever safeText puts in. The result is a plain string, so
  // streaming it into a Sink would escape it again: "&lt;" would become "&amp;lt;".
  html::appendEscaped(text, safeText(raw, Display{true}));
  return text;
}

}  // namespace history
