/*
 * Builds the style sheet of the HTML report from two parts: a table of named colours and a fixed
 * text of rules that holds no colour values of its own. The colours become custom properties on
 * :root, and the rules refer to them by name, so a new value in the table reaches screen and print
 * alike. The same constants also fill a list of foreground and background pairs with a contrast
 * figure for each. That list is kept by hand: a rule that puts a colour on another background
 * needs its pair changed here too.
 */
#include "history/html_style.h"

#include <array>
#include <cstdio>

namespace history {
namespace {

// The page's colours, each named once; the rules read them as var(--name).
struct Colour {
  // Written after "--", so it must match the var() references in Rules letter for letter.
  const char* name;
  // Red, green and blue from the high byte down, at most 0xffffff: a larger value would print more
  // than six digits.
  std::uint32_t rgb;
};
constexpr Colour Ink{"ink", 0x1a1a1a};
constexpr Colour Muted{"muted", 0x555555};
constexpr Colour Paper{"paper", 0xffffff};
constexpr Colour Band{"band", 0xeef1f5};
// Too pale on Paper for anything that must be read (a contrast of about 1.6), and so absent from
// ColourUses.
constexpr Colour Rule{"rule", 0xc8ccd2};  // borders and grid lines: decoration only
constexpr Colour Link{"link", 0x0a55a8};
constexpr Colour PercentLine{"percent", 0x1f5fa8};
constexpr Colour ScoreLine{"score", 0xb04a00};
// Fills the grade letters as well as the dashed lines, so its pair below is held to TextContrast
// rather than MarkContrast.
constexpr Colour GradeLine{"grade", 0x6e6e6e};
// A colour missing here leaves its var() undefined. Keep the count in step: a spare element would
// have a null name, which styleSheet passes to %s.
constexpr std::array<Colour, 9> Colours{Ink,  Muted,       Paper,     Band,     Rule,
                                        Link, PercentLine, ScoreLine, GradeLine};

// Contrast ratios, from 1 for equal colours to 21 for black on white; text is held to the higher
// one.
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

// Everything but the colours: small screens first, then wide ones, then print.
constexpr std::string_view Rules =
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

}  // namespace

// The span views an array of static storage, so it stays valid for the whole run.
std::span<const ColourUse> colourUses() { return ColourUses; }

// Writer::head keeps the result in a static, so a run that writes many cards builds it once.
std::string styleSheet() {
  std::string sheet = ":root{";
  for (const Colour& colour : Colours) {
    // Room for a name of 20 characters: the other characters take 11 and the end one. A longer
    // name would be cut short and lose its semicolon.
    std::array<char, 32> property{};
    // The padding to six digits matters: Link would otherwise print as #a55a8, which is no valid
    // colour. The cast gives %x the unsigned int it expects.
    std::snprintf(property.data(), property.size(), "--%s:#%06x;", colour.name,
                  static_cast<unsigned>(colour.rgb));
    sheet += property.data();
  }
  // Ends the :root block, so that the rules stand at the top level.
  sheet += '}';
  sheet += Rules;
  return sheet;
}

}  // namespace history
