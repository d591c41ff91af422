// The look of the HTML page: its colours and its style sheet.
// Stage: write (write/html); includes base, read, model, class.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace history {

/// A colour of the page on the background it is seen on, and the least
/// contrast WCAG AA asks of that use: 4.5 for text, 3 for lines and marks.
struct ColourUse {
  const char* use;
  std::uint32_t colour;  // 0xRRGGBB
  std::uint32_t background;
  double leastContrast;
};

/// Every use of colour on the page.
std::span<const ColourUse> colourUses();

/// The page's style sheet: the colours as custom properties (--ink and so
/// on), then the rules for phones, wide screens and print (A4 or Letter).
std::string styleSheet();

/// The report card's: the page's, and the card's own rules after it.
std::string cardStyleSheet();

}  // namespace history
