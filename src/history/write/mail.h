// Mail for the parents' digest (--digest -o FILE.mbox): an mbox file
// (mboxrd) of plain-text messages that `formail -s sendmail -oi -t` sends
// one by one.
// Stage: write; includes base, read, model, class.
//
// Names and addresses come from files: nothing read may add a header or
// break one, and every header stays ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace history {

/// Why `address` is no plain local@domain (one '@', something either side,
/// printable ASCII without blanks, commas, angle brackets, quotes,
/// parentheses, brackets, colons, semicolons or backslashes); "" when it is.
std::string addressProblem(std::string_view address);

/// Whether `text` holds a CR, an LF or a NUL: text that would end a header.
bool breaksHeader(std::string_view text);

/// `text` as a header's words: as it is where it is printable ASCII, else
/// as RFC 2047 encoded-words (=?utf-8?B?...?=) of at most 75 characters,
/// whole UTF-8 characters each, folded onto lines of their own.
std::string headerWords(std::string_view text);

/// A display name for an address: as it is where it is letters, digits,
/// blanks and the symbols an atom may hold, else headerWords, always
/// encoded, so that a comma or a quote in it is never read as syntax.
std::string displayName(std::string_view name);

/// The day (from 1970-01-01) as an RFC 5322 date at noon UTC:
/// "Fri, 20 Dec 2024 12:00:00 +0000".
std::string mailDate(std::int64_t day);

/// One message of a digest.
struct MailMessage {
  std::string from;    // checked with addressProblem
  std::string to;      // checked with addressProblem
  std::string toName;  // a display name for `to`, or ""
  std::string subject;
  std::int64_t day = 0;  // the day it is dated
  std::string body;      // lines ending in '\n'
};

/// `message` as it stands in an mbox file: the "From " line, the headers,
/// a blank line, the body with mboxrd quoting (a line of '>'s and "From "
/// gains a '>'), and a blank line that ends it.
std::string mboxMessage(const MailMessage& message);

/// `body` with mboxrd quoting, appended to `out`.
void appendMboxBody(std::string& out, std::string_view body);

}  // namespace history
