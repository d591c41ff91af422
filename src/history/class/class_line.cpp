/*
 * Turns the figures of a class into sentences from one table, whose rows hold a kind, a JSON key,
 * a sentence number and, for most, a template of words. classLineSentences walks the rows in
 * order, filled copies a row's words and swaps each {...} for what placeholder returns, and an
 * empty {} becomes the figure itself through valueText. Callers get the same rows from
 * classLineFigures and their finished keys from lineJsonKey. Rows must stay in ascending order of
 * sentence, since text goes to the last sentence begun.
 */
#include "history/class/class_line.h"

#include <algorithm>
#include <array>

#include "history/base/figures.h"
#include "history/base/timestamp.h"

namespace history {
namespace {

// The end-to-end tests read this table for the words they look for
// (tests/e2e/described.py): each field is written `.name = value`.
constexpr std::array<LineFigure, 7> Figures{{
    {.kind = LineFigureKind::count,
     .count = &ClassLine::students,
     .jsonKey = "students",
     .sentence = 1,
     .words = "{} student{s}"},
    {.kind = LineFigureKind::count,
     .count = &ClassLine::activeRecently,
     .jsonKey = "played_within_{days}_days",
     .sentence = 1,
     .words = ", {} of them with a test in the {days} days to {as of}"},
    {.kind = LineFigureKind::mean,
     .jsonKey = "mean_recent_percent",
     .sentence = 2,
     .words = "Mean recent percent {}"},
    {.kind = LineFigureKind::grades, .jsonKey = "grades", .sentence = 2, .words = "; grades {}"},
    {.kind = LineFigureKind::count,
     .count = &ClassLine::improved,
     .jsonKey = "improved",
     .sentence = 3,
     .words = "{} of them improved"},
    {.kind = LineFigureKind::goal, .jsonKey = "goal", .sentence = 3},
    {.kind = LineFigureKind::goalCount,
     .count = &ClassLine::metGoal,
     .jsonKey = "met_goal",
     .sentence = 3,
     .words = "; {} met the week's goal of {goal}{names}"},
}};

// "Ada, Bo and Cy", by name, or "Ada, Bo and 3 more" where `names` holds
// the first of `count`.
std::string namesText(std::vector<std::string> names, std::size_t count, Display display) {
  std::sort(names.begin(), names.end());
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last name takes "and" when the list is whole; otherwise the count closes it, as in "Ada,
    // Bo, Cy and 2 more" for 3 names of 5.
    const bool last = i + 1 == names.size() && count == names.size();
    text.append(i == 0 ? "" : (last ? " and " : ", "));
    appendShownName(text, names[i], display);
  }
  if (count > names.size()) {
    text.append(" and ").append(std::to_string(count - names.size())).append(" more");
  }
  return text;
}

// ": Ada and Bo" (the fewer met the goal), ", all but Cy"; "" for nobody.
std::string setApart(const LineContext& context) {
  const ClassLine& line = context.line;
  if (!namesGoalSetsApart(line)) {
    return "";
  }
  // The smaller group is named: if 8 of 10 met the goal, the 2 who missed it follow "all but"; if
  // 3 did, those 3 are listed. A tie names those who missed it.
  const std::size_t missed = line.students - line.metGoal;
  return missed <= line.metGoal
             ? ", all but " + namesText(line.missedGoalNames, missed, context.display)
             : ": " + namesText(line.metGoalNames, line.metGoal, context.display);
}

// "3 days and 30 minutes", "1 day".
std::string goalText(const WeekGoal& goal) {
  std::string text = std::to_string(goal.days) + (goal.days == 1 ? " day" : " days");
  if (goal.minutes != 0) {
    text.append(" and ").append(std::to_string(goal.minutes)).append(" minutes");
  }
  return text;
}

std::string valueText(const LineFigure& figure, const ClassLine& line) {
  switch (figure.kind) {
    case LineFigureKind::mean:
      return line.meanRecentTenths ? tenthsText(*line.meanRecentTenths) : "-";
    case LineFigureKind::grades: {
      std::string text;
      for (std::size_t i = 0; i < GradeLetters.size(); ++i) {
        text.append(i == 0 ? "" : ", ").append(1, GradeLetters[i]).append(" ");
        text.append(std::to_string(line.grades.at(i)));
      }
      return text;
    }
    case LineFigureKind::goal:
      return "";
    // Both count and goalCount rows end here, so each needs its .count set.
    default:
      return std::to_string(line.*figure.count);
  }
}

std::string placeholder(std::string_view name, const LineFigure& figure,
                        const LineContext& context) {
  if (name.empty()) {
    return valueText(figure, context.line);
  }
  if (name == "s") {
    // One student, but 0 students; a row without a count also gets the s.
    return figure.count != nullptr && context.line.*figure.count == 1 ? "" : "s";
  }
  if (name == "days") {
    return std::to_string(context.rules.activeWithin);
  }
  if (name == "as of") {
    return dayText(context.asOfDay);
  }
  if (name == "goal") {
    // Read unchecked, so {goal} belongs in a goalCount row, which saidUnder drops when no goal is
    // set.
    return goalText(*context.rules.goal);
  }
  // Any name not matched above lands here, so a new placeholder needs its own branch before this.
  return setApart(context);  // {names}
}

std::string filled(const LineFigure& figure, const LineContext& context) {
  std::string text;
  std::string_view words = figure.words;
  while (!words.empty()) {
    const std::size_t open = words.find('{');
    // With no brace left, open is npos and this takes all the rest.
    text.append(words.substr(0, open));
    if (open == std::string_view::npos) {
      break;
    }
    // Each { in the table needs its }, as the loop moves on from the closing one.
    const std::size_t close = words.find('}', open);
    text += placeholder(words.substr(open + 1, close - open - 1), figure, context);
    words.remove_prefix(close + 1);
  }
  return text;
}

bool saidUnder(const LineFigure& figure, const AttentionRules& rules) {
  return figure.words != nullptr && (figure.kind != LineFigureKind::goalCount || rules.goal);
}

}  // namespace

std::span<const LineFigure> classLineFigures() { return Figures; }

std::string lineJsonKey(const LineFigure& figure, const AttentionRules& rules) {
  std::string key = figure.jsonKey;
  constexpr std::string_view Days = "{days}";
  // With activeWithin at 7, "played_within_{days}_days" becomes "played_within_7_days"; a key
  // without the mark stays as it is.
  if (const std::size_t at = key.find(Days); at != std::string::npos) {
    key.replace(at, Days.size(), std::to_string(rules.activeWithin));
  }
  return key;
}

std::vector<std::string> classLineSentences(const LineContext& context) {
  std::vector<std::string> sentences;
  for (const LineFigure& figure : Figures) {
    // Sentences count from 1: the first row of sentence 2 grows the list to two, and later rows
    // with that number add to the same one.
    if (sentences.size() < static_cast<std::size_t>(figure.sentence)) {
      sentences.resize(static_cast<std::size_t>(figure.sentence));
    }
    if (saidUnder(figure, context.rules)) {
      sentences.back() += filled(figure, context);
    }
  }
  // The full stop waits until here because several rows can feed one sentence.
  for (std::string& sentence : sentences) {
    sentence += '.';
  }
  return sentences;
}

// False when nobody or the whole class met the goal, as names would then tell no one apart; an
// empty class falls under the first case.
bool namesGoalSetsApart(const ClassLine& line) {
  return line.metGoal != 0 && line.metGoal != line.students;
}

}  // namespace history
