/*
 * Builds the text of a mail message and its mbox entry from plain strings and a day number. Header
 * text passes through unchanged when its characters allow it, and is otherwise cut at UTF-8
 * character boundaries and base64-encoded word by word. mboxMessage puts the pieces together,
 * taking its separator date from the fixed layout of mailDate, and quotes the body last. The
 * address and header checks are separate: mboxMessage does not call them, and writes the addresses
 * as given.
 */
#include "history/write/mail.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "history/base/timestamp.h"

namespace history {
namespace {

constexpr std::string_view Base64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 39 bytes a word: 52 characters of base64 and 12 of "=?utf-8?B?" and "?=",
// so that a folded line stays under 76 characters, "Subject: " and all.
constexpr std::size_t WordBytes = 39;

bool isPrintableAscii(char c) { return c >= ' ' && c <= '~'; }

void appendBase64(std::string& out, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      // Through unsigned char, so that a byte from 0x80 up is not sign-extended over the bits
      // already in the group.
      const auto byte = i < left ? static_cast<unsigned char>(bytes[at + i]) : 0U;
      group = group << 8U | byte;
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // n input bytes fill n + 1 digits and '=' pads the rest: the single byte "M" (0x4D) gives
      // "TQ==".
      out += i <= left ? Base64[(group >> (18 - 6 * i)) & 0x3FU] : '=';
    }
  }
}

// Where a word of at most WordBytes bytes from `at` ends: never inside a
// UTF-8 character (a byte 10xxxxxx continues one).
std::size_t wordEnd(std::string_view text, std::size_t at) {
  std::size_t end = std::min(text.size(), at + WordBytes);
  // A two-byte character at offsets 38 and 39 moves the end from 39 back to 38, so it opens the
  // next word whole. Stopping at `at` + 1 keeps encodedWords advancing even through a run of stray
  // continuation bytes.
  while (end > at + 1 && end < text.size() &&
         (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
    --end;
  }
  return end;
}

std::string encodedWords(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = wordEnd(text, at);
    // The blank after the line feed marks a continuation of the same header; decoders drop the
    // white space between adjacent encoded-words.
    out += at == 0 ? "=?utf-8?B?" : "\n =?utf-8?B?";
    appendBase64(out, text.substr(at, end - at));
    out += "?=";
    at = end;
  }
  return out;
}

bool isAtomText(char c) {
  // The blank lets "Ann Lee" through as it is; a dot is not in the set, so "J. Lee" is encoded.
  constexpr std::string_view Symbols = "!#$%&'*+-/=?^_`{|}~ ";
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         Symbols.find(c) != std::string_view::npos;
}

}  // namespace

std::string addressProblem(std::string_view address) {
  constexpr std::string_view Refused = " ,<>\"'()[]:;\\";
  const std::size_t at = address.find('@');
  if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos) {
    return "an address has one '@'";
  }
  if (at == 0 || at + 1 == address.size()) {
    return "an address has a name before its '@' and a domain after it";
  }
  for (const char c : address) {
    if (!isPrintableAscii(c) || Refused.find(c) != std::string_view::npos) {
      return "an address is plain local@domain: no blanks, commas, angle brackets, quotes, "
             "or letters beyond ASCII";
    }
  }
  return "";
}

bool breaksHeader(std::string_view text) {
  // The length is given because a view made from the literal alone would stop at its NUL.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string headerWords(std::string_view text) {
  // CR and LF are not printable, so text holding them is encoded and cannot end the header line.
  if (std::all_of(text.begin(), text.end(), isPrintableAscii)) {
    return std::string(text);
  }
  return encodedWords(text);
}

std::string displayName(std::string_view name) {
  if (std::all_of(name.begin(), name.end(), isAtomText)) {
    return std::string(name);
  }
  return encodedWords(name);
}

std::string mailDate(std::int64_t day) {
  constexpr std::array<const char*, 7> Weekdays{"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  constexpr std::array<const char*, 12> Months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const CivilTime civil = civilOf(day * 86400);
  constexpr std::int64_t Week = 7;
  // Day 0 was a Thursday. Adding Week keeps days before 1970 in range: day -1 gives -1 + 7 = 6,
  // "Wed".
  const std::string weekday = Weekdays.at(static_cast<std::size_t>((day % Week + Week) % Week));
  std::array<char, 48> text{};
  // The padding keeps the month at offset 8 and a four-digit year at 12, where mboxMessage cuts
  // them out.
  std::snprintf(text.data(), text.size(), "%s, %02d %s %04lld 12:00:00 +0000", weekday.c_str(),
                civil.day, Months.at(static_cast<std::size_t>(civil.month - 1)),
                static_cast<long long>(civil.year));
  return text.data();
}

void appendMboxBody(std::string& out, std::string_view body) {
  while (!body.empty()) {
    // Without a line feed, find gives npos; the minimum is taken before adding 1, so the sum
    // cannot wrap to 0 and the last line is taken whole.
    const std::size_t end = std::min(body.find('\n'), body.size() - 1) + 1;
    const std::string_view line = body.substr(0, end);
    const std::size_t quotes = std::min(line.find_first_not_of('>'), line.size());
    // Lines already quoted gain another '>' too (">From " becomes ">>From "), so a reader can undo
    // it by removing one.
    if (line.substr(quotes).starts_with("From ")) {
      out += '>';
    }
    out += line;
    body.remove_prefix(end);
  }
  if (!out.empty() && out.back() != '\n') {
    out += '\n';
  }
}

std::string mboxMessage(const MailMessage& message) {
  // The "From " line's date is asctime's: "Fri Dec 20 12:00:00 2024".
  const std::string date = mailDate(message.day);
  std::array<char, 8> day{};
  // Padded with a blank, unlike mailDate's zero: the 5th is " 5" here and "05" there.
  std::snprintf(day.data(), day.size(), "%2d", civilOf(message.day * 86400).day);
  std::string out = "From " + message.from + " " + date.substr(0, 3) + " " + date.substr(8, 3) +
                    " " + day.data() + " 12:00:00 " + date.substr(12, 4) + "\n";
  out += "From: " + message.from + "\n";
  out += "To: ";
  out +=
      message.toName.empty() ? message.to : displayName(message.toName) + " <" + message.to + ">";
  out += "\nSubject: " + headerWords(message.subject) + "\n";
  out += "Date: " + date + "\n";
  out +=
      "MIME-Version: 1.0\n"
      "Content-Type: text/plain; charset=utf-8\n"
      "Content-Transfer-Encoding: 8bit\n"
      "\n";
  appendMboxBody(out, message.body);
  out += '\n';
  return out;
}

}  // namespace history
