// The HTML report: one self-contained page with the class table and, per
// player and bound, charts of percent and score over time and the tests.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/model.h"

namespace history {

/// What the page shows besides the groups.
struct HtmlOptions {
  /// The page's title and heading; any bytes, shown safely.
  std::string title = "Progress in plinkor";
  /// Only the groups' sections, without the class table (for one player).
  bool sectionsOnly = false;
};

/// The options for the whole class, or for one player's sections alone.
HtmlOptions htmlOptionsFor(const std::optional<std::string>& player);

/// Writes one HTML5 document for `groups` (built with KeepTests::yes; a group
/// without its tests gets its figures but no charts): inline CSS and SVG, no
/// script and no external resource, under a Content-Security-Policy that
/// forbids loading any. Names are shown as the other reports show them
/// (shownName, with Unicode), HTML-escaped. The size
/// grows linearly with the tests shown.
void writeHtml(std::FILE* out, const std::vector<Group>& groups, const HtmlOptions& options);

/// `raw` as HTML text, fit for element content and quoted attribute values:
/// safeText with Unicode shown, then & < > " ' as character references.
std::string htmlText(std::string_view raw);

}  // namespace history
