#include "history/html_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <tuple>

#include "history/chart.h"
#include "history/text.h"

namespace history {
namespace {

// The page's colours, each named once; the CSS reads them as var(--name).
struct Colour {
  const char* name;
  std::uint32_t rgb;
};
constexpr Colour Ink{"ink", 0x1a1a1a};
constexpr Colour Muted{"muted", 0x555555};
constexpr Colour Paper{"paper", 0xffffff};
constexpr Colour Band{"band", 0xeef1f5};
constexpr Colour Rule{"rule", 0xc8ccd2};  // borders and grid lines: decoration only
constexpr Colour Link{"link", 0x0a55a8};
constexpr Colour PercentLine{"percent", 0x1f5fa8};
constexpr Colour ScoreLine{"score", 0xb04a00};
constexpr Colour GradeLine{"grade", 0x6e6e6e};
constexpr std::array<Colour, 9> Colours{Ink,  Muted,       Paper,     Band,     Rule,
                                        Link, PercentLine, ScoreLine, GradeLine};

constexpr double TextContrast = 4.5;
constexpr double MarkContrast = 3;
constexpr std::array<ColourUse, 7> ColourUses{{
    {"text", Ink.rgb, Paper.rgb, TextContrast},
    {"captions, axis labels, bounds", Muted.rgb, Paper.rgb, TextContrast},
    {"table headings", Ink.rgb, Band.rgb, TextContrast},
    {"links", Link.rgb, Paper.rgb, TextContrast},
    {"percent line, points and sparklines", PercentLine.rgb, Paper.rgb, MarkContrast},
    {"score line and points", ScoreLine.rgb, Paper.rgb, MarkContrast},
    {"grade lines and their labels", GradeLine.rgb, Paper.rgb, TextContrast},
}};

constexpr std::string_view Style =
    "*{box-sizing:border-box}"
    "html{-webkit-text-size-adjust:100%;text-size-adjust:100%}"
    "body{margin:0 auto;max-width:75rem;padding:1rem;font:1rem/1.45 system-ui,sans-serif;"
    "color:var(--ink);background:var(--paper)}"
    "h1{font-size:1.6rem;margin:0 0 .25rem}"
    "h2{font-size:1.25rem;margin:2rem 0 .75rem;padding-top:.75rem;"
    "border-top:2px solid var(--rule);break-after:avoid}"
    "p.about,figcaption,.bound{color:var(--muted)}"
    ".bound{font-weight:normal}"
    ".name{white-space:pre-wrap;overflow-wrap:anywhere}"
    "a{color:var(--link)}"
    ".scroll{overflow-x:auto;margin:.5rem 0}"
    "table{border-collapse:separate;border-spacing:0;font-variant-numeric:tabular-nums;"
    "font-size:.95rem}"
    "th,td{padding:.25rem .6rem;line-height:1.5rem;text-align:right;white-space:nowrap;"
    "border-bottom:1px solid var(--rule)}"
    "thead th{background:var(--band);font-weight:600}"
    "tbody th{font-weight:normal}"
    "th.player{text-align:left;white-space:normal;min-width:9rem;max-width:18rem}"
    // The number of a test stays in view while its row scrolls sideways.
    ".tests tr>:first-child{position:sticky;left:0;background:var(--paper)}"
    ".tests thead tr>:first-child{background:var(--band)}"
    // On a narrow screen each player's row becomes a block of labelled
    // figures, the headings kept for screen readers only.
    "@media (max-width:40rem){"
    ".class thead{position:absolute;width:1px;height:1px;overflow:hidden;clip-path:inset(50%)}"
    ".class,.class tbody{display:block}"
    ".class tr{display:grid;grid-template-columns:repeat(2,minmax(0,1fr));column-gap:1.5rem;"
    "padding:.5rem 0;border-bottom:1px solid var(--rule)}"
    ".class th,.class td{border:0;padding:.1rem 0}"
    ".class th.player{grid-column:1/-1;max-width:none;font-weight:600}"
    ".class td{display:flex;justify-content:space-between;gap:.5rem}"
    ".class td::before{content:attr(data-label);color:var(--muted)}"
    ".class td.wide{grid-column:1/-1}}"
    ".charts{display:grid;grid-template-columns:minmax(0,1fr);gap:1rem 2rem}"
    "@media (min-width:56rem){.charts{grid-template-columns:repeat(2,minmax(0,1fr))}}"
    "figure{margin:0;break-inside:avoid}"
    "figure svg{display:block;width:100%;height:auto}"
    "figcaption{font-size:.9rem;margin-top:.25rem}"
    "svg text{font-size:14px;fill:var(--muted)}"
    "@media (max-width:30rem){figure svg text{font-size:20px}}"
    ".grid{stroke:var(--rule)}.values{text-anchor:end}.dates{text-anchor:middle}"
    ".gradeline{stroke:var(--grade);stroke-dasharray:6 4}.grades text{fill:var(--grade)}"
    ".line{fill:none;stroke-width:2.5;stroke-linejoin:round}"
    ".percent .line{stroke:var(--percent)}.percent circle{fill:var(--percent)}"
    ".score .line{stroke:var(--score)}.score circle{fill:var(--score)}"
    ".points circle{stroke:var(--paper);stroke-width:1.5}"
    ".spark{width:6.25rem;height:1.5rem;vertical-align:middle}"
    ".spark polyline{fill:none;stroke:var(--percent);stroke-width:2}"
    ".spark circle{fill:var(--percent)}"
    "@page{margin:12mm}"
    "@media print{body{max-width:none;padding:0;font-size:10pt}"
    ".scroll{overflow:visible}tr{break-inside:avoid}"
    ".charts{grid-template-columns:repeat(2,minmax(0,1fr))}"
    "figure svg text{font-size:20px}a{color:inherit;text-decoration:none}}";

// A chart's frame in SVG user units; the plot is the part inside the margins.
constexpr int ChartWidth = 600;
constexpr int ChartHeight = 280;
constexpr double PlotLeft = 52;
constexpr double PlotRight = 572;
constexpr double PlotTop = 12;
constexpr double PlotBottom = 246;
constexpr double DateLabelY = 270;
constexpr int DateTicks = 6;
constexpr int ScoreTicks = 5;
constexpr std::int32_t LeastScoreAxis = 5;  // so a score axis keeps whole steps
struct GradeMark {
  std::int32_t percent;
  const char* grade;
};
constexpr std::array<GradeMark, 4> GradeMarks{{{60, "D"}, {70, "C"}, {80, "B"}, {90, "A"}}};

// The sparkline's frame.
constexpr double SparkWidth = 100;
constexpr double SparkHigh = 3;
constexpr double SparkLow = 21;

// Number inserters for Sink.
struct Fixed {
  double value;
  int decimals;
};
struct General {
  double value;  // as "%.15g"
};
struct Coordinate {
  double value;  // at most one decimal
};
struct Padded {
  int value;
  int width;  // with leading zeros
};
// A time as "2004-03-02 14:06" (with `seconds`, "…:20"); "unknown" for none.
struct Stamp {
  Timestamp time;
  bool seconds;
};
// A date as "2004-03-02"; "unknown" for none.
struct Date {
  Timestamp time;
};
// The id that a chart's parts are named after: "g3-percent".
struct ChartId {
  std::size_t group;
  const char* key;
};

void appendHtml(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

// Output gathered in a buffer and written in large pieces. Numbers are
// formatted with to_chars, so nothing is allocated per test.
class Sink {
 public:
  explicit Sink(std::FILE* file) : file_(file) { text_.reserve(2 * Spill); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  Sink(Sink&&) = delete;
  Sink& operator=(Sink&&) = delete;
  ~Sink() { std::fwrite(text_.data(), 1, text_.size(), file_); }

  Sink& operator<<(std::string_view text) {
    text_ += text;
    return spill();
  }
  template <std::integral Number>
  requires(!std::same_as<Number, char> && !std::same_as<Number, bool>) Sink& operator<<(
      Number value) {
    return put(value);
  }
  Sink& operator<<(Fixed number) {
    return put(number.value, std::chars_format::fixed, number.decimals);
  }
  Sink& operator<<(General number) {
    constexpr int Digits = 15;
    return put(number.value, std::chars_format::general, Digits);
  }
  Sink& operator<<(Coordinate number) {
    chart::appendNumber(text_, number.value);
    return spill();
  }
  Sink& operator<<(std::span<const chart::Point> points) {
    chart::appendPointList(text_, points);
    return spill();
  }
  Sink& operator<<(Padded number) {
    std::array<char, 16> digits{};
    const auto [end, error] =
        std::to_chars(digits.data(), digits.data() + digits.size(), number.value);
    const auto length = static_cast<int>(end - digits.data());
    text_.append(static_cast<std::size_t>(std::max(number.width - length, 0)), '0');
    text_.append(digits.data(), end);
    return spill();
  }
  Sink& operator<<(Stamp stamp) {
    const Timestamp& t = stamp.time;
    if (!t.known) {
      return *this << "unknown";
    }
    *this << Date{t} << " " << Padded{t.hour, 2} << ":" << Padded{t.minute, 2};
    return stamp.seconds ? *this << ":" << Padded{t.second, 2} : *this;
  }
  Sink& operator<<(Date date) {
    const Timestamp& t = date.time;
    if (!t.known) {
      return *this << "unknown";
    }
    return *this << Padded{t.year, 4} << "-" << Padded{t.month, 2} << "-" << Padded{t.day, 2};
  }

  Sink& operator<<(ChartId id) { return *this << "g" << id.group << "-" << id.key; }

  /// Text already safe, HTML-escaped.
  Sink& escaped(std::string_view text) {
    appendHtml(text_, text);
    return spill();
  }

 private:
  static constexpr std::size_t Spill = 1 << 16;

  template <typename Number, typename... Format>
  Sink& put(Number value, Format... format) {
    std::array<char, 64> digits{};
    const auto [end, error] =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, format...);
    text_.append(digits.data(), error == std::errc{} ? end : digits.data());
    return spill();
  }

  Sink& spill() {
    if (text_.size() >= Spill) {
      std::fwrite(text_.data(), 1, text_.size(), file_);
      text_.clear();
    }
    return *this;
  }

  std::FILE* file_;
  std::string text_;
};

// A name as the reports show it (quoted where blanks or quotes at its ends
// would hide a difference), as HTML text.
std::string htmlName(std::string_view raw) {
  std::string text;
  appendHtml(text, history::shownName(raw, Display{true}));
  return text;
}

bool earlier(const Timestamp& a, const Timestamp& b) {
  return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
         std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

// Whether a test has a place on the time axis: a start of its own, or one
// taken from the test read before it.
bool placed(const OrderedTest& test) { return test.test.start.known || test.order.when != 0; }

// What differs between the two charts of a group.
struct Series {
  const char* key;    // CSS class and id part
  const char* title;  // what the chart shows
  const char* label;  // what its summary calls the values
  const char* unit;   // after each value
  bool gradeLines;    // whether the grades' lower bounds are marked
  std::int32_t (*value)(const TestRecord&);
  std::int32_t (*best)(const Group&);
};
constexpr Series PercentSeries{"percent",
                               "Percent per test",
                               "Percent",
                               "%",
                               true,
                               [](const TestRecord& t) { return t.percent; },
                               [](const Group& g) { return g.bestPercent; }};
constexpr Series ScoreSeries{"score",
                             "Timed score per test",
                             "Score",
                             "",
                             false,
                             [](const TestRecord& t) { return t.score; },
                             [](const Group& g) { return g.bestScore; }};

// The value axis of a chart: percents 0 to 100, scores from 0 to a nice
// bound above the best.
chart::Axis valueAxis(const Group& group, const Series& series) {
  constexpr chart::Axis Percents{0, 100, 20};
  return series.gradeLines
             ? Percents
             : chart::niceAxis(0, std::max(series.best(group), LeastScoreAxis), ScoreTicks);
}

class Writer {
 public:
  explicit Writer(std::FILE* out) : sink_(out) {}

  void document(const std::vector<Group>& groups, const HtmlOptions& options);

 private:
  void head(const std::string& title);
  void about(const std::vector<Group>& groups);
  void classTable(const std::vector<Group>& groups);
  void classRow(const Group& group, std::size_t number);
  void sparkline(const Group& group);
  void section(const Group& group, std::size_t number);
  void chart(const Group& group, std::size_t number, const Series& series);
  void valueGrid(const chart::Axis& axis, const chart::Scale& y);
  void gradeLines(const chart::Scale& y);
  void timeGrid(chart::TimeSpan span, const chart::Scale& x);
  void points(const Group& group, const Series& series, const chart::Scale& x,
              const chart::Scale& y);
  void summary(const Group& group, std::size_t number, const Series& series);
  void testsTable(const Group& group, std::size_t number);

  Sink sink_;
  std::string name_;  // the current group's name, as shown
  std::vector<chart::Point> line_;
};

void Writer::document(const std::vector<Group>& groups, const HtmlOptions& options) {
  head(options.title);
  sink_ << "<body>\n<header><h1>";
  sink_.escaped(safeText(options.title, Display{true}));
  sink_ << "</h1>";
  about(groups);
  sink_ << "</header>\n<main>\n";
  if (!options.sectionsOnly && !groups.empty()) {
    classTable(groups);
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    section(groups[i], i + 1);
  }
  sink_ << "</main>\n</body>\n</html>\n";
}

void Writer::head(const std::string& title) {
  sink_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; img-src data:\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<link rel=\"icon\" href=\"data:,\">\n<title>";
  sink_.escaped(safeText(title, Display{true}));
  sink_ << "</title>\n<style>:root{";
  for (const Colour& colour : Colours) {
    std::array<char, 8> hex{};
    std::snprintf(hex.data(), hex.size(), "%06x", static_cast<unsigned>(colour.rgb));
    sink_ << "--" << colour.name << ":#" << hex.data() << ";";
  }
  sink_ << "}" << Style << "</style>\n</head>\n";
}

void Writer::about(const std::vector<Group>& groups) {
  if (groups.empty()) {
    sink_ << "<p class=\"about\">No finished tests.</p>";
    return;
  }
  std::uint64_t tests = 0;
  std::size_t players = 0;
  Timestamp first;
  Timestamp last;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Group& group = groups[i];
    tests += group.tests;
    players += i == 0 || group.player != groups[i - 1].player ? 1 : 0;
    first =
        group.first.known && (!first.known || earlier(group.first, first)) ? group.first : first;
    last = group.last.known && (!last.known || earlier(last, group.last)) ? group.last : last;
  }
  sink_ << "<p class=\"about\">" << players << (players == 1 ? " player, " : " players, ") << tests
        << (tests == 1 ? " test" : " tests");
  if (first.known && last.known) {
    sink_ << " from " << Date{first} << " to " << Date{last};
  }
  sink_ << ".</p>";
}

void Writer::classTable(const std::vector<Group>& groups) {
  sink_ << "<section aria-labelledby=\"class\">\n<h2 id=\"class\">Players</h2>\n"
           "<div class=\"scroll\" role=\"region\" aria-labelledby=\"class\" tabindex=\"0\">"
           "<table class=\"class\">\n<thead><tr><th class=\"player\" scope=\"col\">Player</th>"
           "<th scope=\"col\">Bound</th><th scope=\"col\">Tests</th>"
           "<th scope=\"col\">First test</th><th scope=\"col\">Last test</th>"
           "<th scope=\"col\">Best %</th><th scope=\"col\">Avg %</th>"
           "<th scope=\"col\">Best score</th><th scope=\"col\">Last score</th>"
           "<th scope=\"col\">Last 20 tests</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    classRow(groups[i], i + 1);
  }
  sink_ << "</tbody></table></div>\n</section>\n";
}

void Writer::classRow(const Group& group, std::size_t number) {
  name_ = htmlName(group.player);
  sink_ << "<tr><th class=\"player\" scope=\"row\"><a href=\"#g" << number
        << "\"><bdi class=\"name\">" << name_ << "</bdi></a></th><td data-label=\"Bound\">"
        << group.bound << "</td><td data-label=\"Tests\">" << group.tests
        << "</td><td class=\"wide\" data-label=\"First test\">" << Stamp{group.first, false}
        << "</td><td class=\"wide\" data-label=\"Last test\">" << Stamp{group.last, false}
        << "</td><td data-label=\"Best %\">" << group.bestPercent
        << "</td><td data-label=\"Avg %\">" << Fixed{group.averagePercent(), 1}
        << "</td><td data-label=\"Best score\">" << group.bestScore
        << "</td><td data-label=\"Last score\">" << group.lastScore
        << "</td><td class=\"wide\" data-label=\"Last 20 tests\">";
  sparkline(group);
  sink_ << "</td></tr>\n";
}

void Writer::sparkline(const Group& group) {
  const std::vector<std::int32_t>& percents = group.recentPercents;
  if (percents.empty()) {
    return;
  }
  sink_ << "<svg class=\"spark\" viewBox=\"0 0 " << Coordinate{SparkWidth}
        << " 24\" role=\"img\"><title>Last " << percents.size() << " percents: ";
  line_.clear();
  const chart::Scale x{0, RecentTests - 1.0, SparkHigh, SparkWidth - SparkHigh};
  const chart::Scale y{0, 100, SparkLow, SparkHigh};
  const std::size_t offset = RecentTests - std::min(RecentTests, percents.size());
  for (std::size_t i = 0; i < percents.size(); ++i) {
    sink_ << (i == 0 ? "" : ", ") << percents[i];
    line_.push_back(
        {chart::place(x, static_cast<double>(offset + i)), chart::place(y, percents[i])});
  }
  sink_ << "</title><polyline points=\"" << std::span<const chart::Point>(line_)
        << "\"/><circle cx=\"" << Coordinate{line_.back().x} << "\" cy=\""
        << Coordinate{line_.back().y} << "\" r=\"2.5\"/></svg>";
}

void Writer::section(const Group& group, std::size_t number) {
  name_ = htmlName(group.player);
  sink_ << "<section class=\"group\" id=\"g" << number << "\" aria-labelledby=\"g" << number
        << "-h\">\n<h2 id=\"g" << number << "-h\"><bdi class=\"name\">" << name_
        << "</bdi> <span class=\"bound\">bound " << group.bound << "</span></h2>\n";
  if (!group.all.empty()) {
    sink_ << "<div class=\"charts\">\n";
    chart(group, number, PercentSeries);
    chart(group, number, ScoreSeries);
    sink_ << "</div>\n";
  }
  testsTable(group, number);
  sink_ << "</section>\n";
}

void Writer::chart(const Group& group, std::size_t number, const Series& series) {
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool any = false;
  for (const OrderedTest& test : group.all) {
    if (placed(test)) {
      first = any ? std::min(first, test.order.when) : test.order.when;
      last = any ? std::max(last, test.order.when) : test.order.when;
      any = true;
    }
  }
  const chart::TimeSpan span = chart::chartSpan(first, last);
  const chart::Scale x{static_cast<double>(span.from), static_cast<double>(span.to), PlotLeft,
                       PlotRight};
  const chart::Axis axis = valueAxis(group, series);
  const chart::Scale y{axis.low, axis.high, PlotBottom, PlotTop};
  const ChartId id{number, series.key};
  sink_ << "<figure class=\"chart " << series.key << "\">\n<svg viewBox=\"0 0 " << ChartWidth << " "
        << ChartHeight << "\" role=\"img\" aria-labelledby=\"" << id
        << "-title\" aria-describedby=\"" << id << "-summary\"><title id=\"" << id << "-title\">"
        << series.title << ": " << name_ << ", bound " << group.bound << "</title>\n";
  valueGrid(axis, y);
  timeGrid(span, x);
  if (series.gradeLines) {
    gradeLines(y);
  }
  if (any) {
    points(group, series, x, y);
  }
  sink_ << "</svg>\n";
  summary(group, number, series);
  sink_ << "</figure>\n";
}

// Lines across the plot at the axis's ticks, labelled at the left.
void Writer::valueGrid(const chart::Axis& axis, const chart::Scale& y) {
  const std::vector<double> ticks = chart::ticksOf(axis);
  sink_ << "<path class=\"grid\" d=\"";
  for (const double value : ticks) {
    sink_ << "M" << Coordinate{PlotLeft} << " " << Coordinate{chart::place(y, value)} << "H"
          << Coordinate{PlotRight};
  }
  sink_ << "\"/>\n<g class=\"values\">";
  for (const double value : ticks) {
    sink_ << "<text x=\"" << Coordinate{PlotLeft - 6} << "\" y=\""
          << Coordinate{chart::place(y, value) + 5} << "\">" << Coordinate{value} << "</text>";
  }
  sink_ << "</g>\n";
}

// Dashed lines at the lowest percent of each grade, the grade at the right.
void Writer::gradeLines(const chart::Scale& y) {
  sink_ << "<path class=\"gradeline\" d=\"";
  for (const GradeMark& mark : GradeMarks) {
    sink_ << "M" << Coordinate{PlotLeft} << " " << Coordinate{chart::place(y, mark.percent)} << "H"
          << Coordinate{PlotRight};
  }
  sink_ << "\"/>\n<g class=\"grades\">";
  for (const GradeMark& mark : GradeMarks) {
    sink_ << "<text x=\"" << Coordinate{PlotRight + 6} << "\" y=\""
          << Coordinate{chart::place(y, mark.percent) + 5} << "\">" << mark.grade << "</text>";
  }
  sink_ << "</g>\n";
}

// Lines down the plot at the date ticks, labelled below it.
void Writer::timeGrid(chart::TimeSpan span, const chart::Scale& x) {
  const std::vector<chart::DateTick> ticks = chart::dateTicks(span.from, span.to, DateTicks);
  sink_ << "<path class=\"grid\" d=\"";
  for (const chart::DateTick& tick : ticks) {
    sink_ << "M" << Coordinate{chart::place(x, static_cast<double>(tick.seconds))} << " "
          << Coordinate{PlotTop} << "V" << Coordinate{PlotBottom};
  }
  sink_ << "\"/>\n<g class=\"dates\">";
  for (const chart::DateTick& tick : ticks) {
    sink_ << "<text x=\"" << Coordinate{chart::place(x, static_cast<double>(tick.seconds))}
          << "\" y=\"" << Coordinate{DateLabelY} << "\">" << tick.label << "</text>";
  }
  sink_ << "</g>\n";
}

void Writer::points(const Group& group, const Series& series, const chart::Scale& x,
                    const chart::Scale& y) {
  line_.clear();
  for (const OrderedTest& test : group.all) {
    if (placed(test)) {
      line_.push_back({chart::place(x, static_cast<double>(test.order.when)),
                       chart::place(y, series.value(test.test))});
    }
  }
  sink_ << "<polyline class=\"line\" points=\"" << std::span<const chart::Point>(line_)
        << "\"/>\n<g class=\"points\">\n";
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < group.all.size(); ++i) {
    const OrderedTest& test = group.all[i];
    if (!placed(test)) {
      continue;
    }
    const chart::Point point = line_[drawn++];
    sink_ << "<circle cx=\"" << Coordinate{point.x} << "\" cy=\"" << Coordinate{point.y}
          << "\" r=\"4\"><title>Test " << i + 1 << ", " << Stamp{test.test.start, false} << ": "
          << series.value(test.test) << series.unit << "</title></circle>\n";
  }
  sink_ << "</g>\n";
}

// The chart's text: the same facts for those who do not see it.
void Writer::summary(const Group& group, std::size_t number, const Series& series) {
  const std::size_t drawn =
      static_cast<std::size_t>(std::count_if(group.all.begin(), group.all.end(), placed));
  sink_ << "<figcaption id=\"" << ChartId{number, series.key} << "-summary\"><strong>"
        << series.title << ".</strong> " << group.all.size()
        << (group.all.size() == 1 ? " test" : " tests");
  if (isoText(group.first).substr(0, 10) == isoText(group.last).substr(0, 10)) {
    sink_ << " on " << Date{group.first};
  } else {
    sink_ << " from " << Date{group.first} << " to " << Date{group.last};
  }
  sink_ << ". " << series.label << ": first " << series.value(group.all.front().test) << series.unit
        << ", last " << series.value(group.all.back().test) << series.unit << ", best "
        << series.best(group) << series.unit << ".";
  if (drawn < group.all.size()) {
    sink_ << " " << group.all.size() - drawn << " without a time not drawn.";
  }
  sink_ << "</figcaption>\n";
}

void Writer::testsTable(const Group& group, std::size_t number) {
  if (group.all.empty()) {
    sink_ << "<p>" << group.tests << (group.tests == 1 ? " test" : " tests") << ", best "
          << group.bestPercent << "%, best score " << group.bestScore << ".</p>\n";
    return;
  }
  sink_ << "<div class=\"scroll\" role=\"region\" aria-labelledby=\"g" << number
        << "-h\" tabindex=\"0\"><table class=\"tests\">\n<thead><tr><th scope=\"col\">Test</th>"
           "<th scope=\"col\">Start</th><th scope=\"col\">End</th><th scope=\"col\">Seconds</th>"
           "<th scope=\"col\">Right</th><th scope=\"col\">Percent</th>"
           "<th scope=\"col\">Grade</th><th scope=\"col\">Score</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < group.all.size(); ++i) {
    const TestRecord& test = group.all[i].test;
    // Cells and rows end where the next begins: HTML leaves their end tags out.
    sink_ << "<tr><td>" << i + 1 << "<td>" << Stamp{test.start, true} << "<td>"
          << Stamp{test.end, true} << "<td>" << General{test.elapsedSeconds} << "<td>" << test.right
          << "/" << test.problems << "<td>" << test.percent << "%<td>";
    sink_.escaped(test.grade);
    sink_ << "<td>" << test.score << "\n";
  }
  sink_ << "</tbody></table></div>\n";
}

}  // namespace

HtmlOptions htmlOptionsFor(const std::optional<std::string>& player) {
  return player ? HtmlOptions{"Progress of " + *player + " in plinkor", true} : HtmlOptions{};
}

void writeHtml(std::FILE* out, const std::vector<Group>& groups, const HtmlOptions& options) {
  Writer(out).document(groups, options);
}

std::string htmlText(std::string_view raw) {
  std::string text;
  appendHtml(text, safeText(raw, Display{true}));
  return text;
}

std::span<const ColourUse> colourUses() { return ColourUses; }

}  // namespace history
