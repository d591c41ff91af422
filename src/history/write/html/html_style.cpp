#include "history/write/html/html_style.h"

#include <array>
#include <cstdio>
#include <string>

#include "history/class/student_columns.h"

namespace history {
namespace {

// The page's colours, each named once; the rules read them as var(--name).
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
// The flags: dark ink on a pale ground, the ink also the row's mark.
constexpr Colour LowInk{"low", 0x9b1020};
constexpr Colour LowGround{"low-bg", 0xfde8eb};
constexpr Colour FallingInk{"falling", 0x7a3d00};
constexpr Colour FallingGround{"falling-bg", 0xfff0db};
constexpr Colour IdleInk{"idle", 0x4b2a85};
constexpr Colour IdleGround{"idle-bg", 0xefe9f9};
constexpr Colour NoneInk{"none", 0x3d3d3d};
constexpr Colour NoneGround{"none-bg", 0xebebeb};
// Good news (improved, ready for the next bound): the same, in green.
constexpr Colour GoodInk{"good", 0x1b5e20};
constexpr Colour GoodGround{"good-bg", 0xe6f4ea};
constexpr std::array<Colour, 19> Colours{
    Ink,        Muted,     Paper,      Band,      Rule,       Link,          PercentLine,
    ScoreLine,  GradeLine, LowInk,     LowGround, FallingInk, FallingGround, IdleInk,
    IdleGround, NoneInk,   NoneGround, GoodInk,   GoodGround};

constexpr double TextContrast = 4.5;
constexpr double MarkContrast = 3;
constexpr std::array<ColourUse, 13> ColourUses{{
    {"low flag", LowInk.rgb, LowGround.rgb, TextContrast},
    {"falling flag", FallingInk.rgb, FallingGround.rgb, TextContrast},
    {"idle flag", IdleInk.rgb, IdleGround.rgb, TextContrast},
    {"no-tests flag", NoneInk.rgb, NoneGround.rgb, TextContrast},
    {"improved and ready marks", GoodInk.rgb, GoodGround.rgb, TextContrast},
    {"flagged row's mark", LowInk.rgb, Paper.rgb, MarkContrast},
    {"text", Ink.rgb, Paper.rgb, TextContrast},
    {"captions, axis labels, bounds", Muted.rgb, Paper.rgb, TextContrast},
    {"table headings", Ink.rgb, Band.rgb, TextContrast},
    {"links", Link.rgb, Paper.rgb, TextContrast},
    {"percent line, points and sparklines", PercentLine.rgb, Paper.rgb, MarkContrast},
    {"score line and points", ScoreLine.rgb, Paper.rgb, MarkContrast},
    {"grade lines and their labels", GradeLine.rgb, Paper.rgb, TextContrast},
}};

// Everything but the colours: small screens first, then wide ones, then print.
constexpr std::string_view Rules =
    "*{box-sizing:border-box}"
    "html{-webkit-text-size-adjust:100%;text-size-adjust:100%}"
    "body{margin:0 auto;max-width:75rem;padding:1rem;font:1rem/1.45 system-ui,sans-serif;"
    "color:var(--ink);background:var(--paper)}"
    "h1{font-size:1.6rem;margin:0 0 .25rem}"
    "h2{font-size:1.25rem;margin:2rem 0 .75rem;padding-top:.75rem;"
    "border-top:2px solid var(--rule);break-after:avoid}"
    "h3{font-size:1.05rem;margin:1rem 0 .5rem;break-after:avoid}"
    "p.about,figcaption,.older,.note{color:var(--muted)}"
    // A long name breaks anywhere rather than widen the page; in a table it
    // keeps to two lines.
    ".name{white-space:pre-wrap;overflow-wrap:anywhere}"
    ".student .name{display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:2;"
    "overflow:hidden}"
    "a{color:var(--link)}"
    "code{overflow-wrap:anywhere}"
    ".flag{display:inline-block;padding:0 .35rem;border-radius:.25rem;font-size:.85rem;"
    "font-weight:600;white-space:nowrap;margin:.1rem 0}"
    ".flag.low{color:var(--low);background:var(--low-bg)}"
    ".flag.falling{color:var(--falling);background:var(--falling-bg)}"
    ".flag.idle{color:var(--idle);background:var(--idle-bg)}"
    ".flag.none{color:var(--none);background:var(--none-bg)}"
    ".flag.good{color:var(--good);background:var(--good-bg)}"
    ".answer ul,.answer ol{padding-left:1.25rem;margin:.25rem 0}"
    ".answer li{margin:.2rem 0}"
    ".lists{display:grid;grid-template-columns:repeat(auto-fit,minmax(16rem,1fr));gap:0 2rem}"
    ".classline{font-weight:600}"
    "table{border-collapse:separate;border-spacing:0;font-variant-numeric:tabular-nums;"
    "font-size:.95rem}"
    "th,td{padding:.25rem .5rem;line-height:1.4rem;text-align:right;border-bottom:1px solid "
    "var(--rule)}"
    "thead th{background:var(--band);font-weight:600;white-space:nowrap}"
    "tbody th{font-weight:normal}"
    // The class's rows: one grid of columns for every row, so that they
    // line up; a group of rows is laid out only when it comes into view.
    ".class{font-size:.95rem;font-variant-numeric:tabular-nums}"
    ".row{display:grid;grid-template-columns:minmax(8rem,16rem)";
// Here each column's track (columnTracks), then:
constexpr std::string_view RulesAfterTracks =
    ";column-gap:.5rem;align-items:center;"
    "padding:.2rem .25rem;border-bottom:1px solid var(--rule)}"
    ".row>span{text-align:right;min-width:0}"
    ".row>.student,.row>.flags,.row>.bounds{text-align:left}"
    ".row.head{background:var(--band);font-weight:600;align-items:end}"
    ".rows{content-visibility:auto;contain-intrinsic-size:auto 4800px}"
    "section.student{content-visibility:auto;contain-intrinsic-size:auto 1500px}"
    ".row.flagged{box-shadow:inset 4px 0 var(--low)}"
    ".row>.bounds{font-size:.85rem}"
    ".class svg{display:block;width:7.5rem;height:2.5rem}"
    // The line at 60 % of a sparkline: 37 - 0.6 x 34 = 16.6 of its 40 units.
    ".class svg{background:linear-gradient(transparent 40.5%,var(--grade) 40.5% 42.5%,"
    "transparent 42.5%)}"
    ".class svg polyline{fill:none;stroke:var(--percent);stroke-width:2}"
    ".tests{width:100%}"
    ".tests td{white-space:nowrap}"
    // On a narrow screen each student's row becomes a block of labelled
    // figures, the headings kept for screen readers only; the labels are
    // the columns' (narrowLabels).
    "@media screen and (max-width:56rem){"
    ".row.head{position:absolute;width:1px;height:1px;overflow:hidden;clip-path:inset(50%)}"
    ".row{grid-template-columns:repeat(2,minmax(0,1fr));column-gap:1rem;padding:.5rem 0 .5rem "
    ".5rem}"
    ".row>span{display:flex;justify-content:space-between;gap:.5rem}"
    ".row>.student{grid-column:1/-1;font-weight:600}"
    ".row>span::before{color:var(--muted);text-align:left;font-weight:normal}";
// Here each column's label on a narrow screen (narrowLabels), then:
constexpr std::string_view RulesAfterLabels =
    ".row>.flags,.row>.bounds,.row>.spark{grid-column:1/-1}"
    ".rows{contain-intrinsic-size:auto 16000px}}"
    "@media (max-width:40rem){"
    ".tests{font-size:.8rem}.tests th,.tests td{padding:.2rem .25rem}"
    ".tests td{white-space:normal}}"
    ".scroll{overflow-x:auto;margin:.5rem 0}"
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
    ".points circle{r:4px;stroke:var(--paper);stroke-width:1.5}"
    // The card: the figures in a row of boxes.
    ".figures{display:grid;grid-template-columns:repeat(auto-fit,minmax(9rem,1fr));gap:.5rem;"
    "margin:1rem 0}"
    ".figures div{border:1px solid var(--rule);padding:.35rem .6rem}"
    ".figures dt{color:var(--muted);font-size:.85rem}.figures dd{margin:0;font-weight:600}"
    ".back{margin:0 0 .5rem}"
    "@page{margin:12mm}"
    "@media print{html{font-size:11px}body{max-width:none;padding:0;font-size:10pt}"
    ".rows,section.student{content-visibility:visible}.row{break-inside:avoid}"
    ".scroll{overflow:visible}tr,li,.figures div{break-inside:avoid}"
    ".charts{grid-template-columns:repeat(2,minmax(0,1fr))}"
    "figure svg text{font-size:20px}a{color:inherit;text-decoration:none}"
    ".card{font-size:9pt}.card h2{margin:.5rem 0 .25rem;padding-top:.25rem}"
    ".card figcaption{font-size:8pt}.card .tests th,.card .tests td{padding:.05rem .4rem;"
    "line-height:1.15rem}.card .back{display:none}}";

// The card's own: its standing takes a whole row of the figures' boxes, so
// that a mark naming a bound ("too hard: try 10") is never cut at the box's
// edge, and the reasons follow the marks on a line of their own.
constexpr std::string_view CardRules =
    ".figures .standing{grid-column:1/-1}.figures .why{display:block;font-weight:normal}";

// The grid's track of each column of the overview, after the name's.
std::string columnTracks() {
  std::string tracks;
  for (const StudentColumn* column : pageColumns()) {
    tracks.append(" ").append(column->track);
  }
  return tracks;
}

// Each column's label, before its value, on a narrow screen: the cell's
// place in the row is the column's (the name's cell is the first).
std::string narrowLabels() {
  std::string labels;
  for (std::size_t i = 0; i < pageColumns().size(); ++i) {
    labels.append(".row>span:nth-child(")
        .append(std::to_string(i + 2))
        .append(")::before{content:'")
        .append(pageColumns()[i]->narrowLabel)
        .append("'}");
  }
  return labels;
}

}  // namespace

std::span<const ColourUse> colourUses() { return ColourUses; }

std::string styleSheet() {
  std::string sheet = ":root{";
  for (const Colour& colour : Colours) {
    std::array<char, 32> property{};
    std::snprintf(property.data(), property.size(), "--%s:#%06x;", colour.name,
                  static_cast<unsigned>(colour.rgb));
    sheet += property.data();
  }
  sheet += '}';
  sheet += Rules;
  sheet += columnTracks();
  sheet += RulesAfterTracks;
  sheet += narrowLabels();
  sheet += RulesAfterLabels;
  return sheet;
}

std::string cardStyleSheet() { return styleSheet().append(CardRules); }

}  // namespace history
