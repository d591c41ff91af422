/*
 * Walks the text once, byte by byte, replacing five ASCII characters; multi-byte UTF-8 sequences
 * pass through unchanged, and text already escaped is escaped again.
 */
#include "history/write/html/html_sink.h"

namespace history::html {

void appendEscaped(std::string& out, std::string_view text) {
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

}  // namespace history::html
