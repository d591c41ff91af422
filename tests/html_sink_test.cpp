/*
 * Checks at compile time which types count as markup, and at run time that a sink escapes the
 * other text it is given. The helper runs a caller's writes through a Sink on a temporary file and
 * returns the bytes for comparison.
 */
#include "history/write/html/html_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

using history::html::Escaped;
using history::html::Markup;
using history::html::Sink;

// Only a literal, or markup built on purpose, is Markup: no text made while
// running converts to it.
static_assert(std::is_constructible_v<Markup, const char (&)[4]>);
static_assert(!std::is_constructible_v<Markup, std::string>);
static_assert(!std::is_constructible_v<Markup, std::string_view>);
static_assert(!std::is_constructible_v<Markup, const char*>);
static_assert(!std::is_constructible_v<Markup, Escaped>);

template <typename Write>
std::string written(const Write& write) {
  std::FILE* file = std::tmpfile();
  {
    Sink sink(file);
    write(sink);
  }
  // The sink has gone out of scope here, so whatever its destructor writes is already in the file;
  // ftell then gives the length, and has to run before the rewind.
  std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  return text;
}

TEST(HtmlSink, EscapesEveryTextButMarkup) {
  const std::string name = "<b>Ben & \"Bo\" 'x'</b>";
  const char* pointer = "<i>";
  const std::string page = written([&](Sink& sink) {
    sink << "<p title=\"" << name << "\">" << std::string_view(name) << pointer << Escaped("a<b")
         << Markup::ofTrustedBuild("<hr>") << 42 << "</p>";
  });
  const std::string escaped = "&lt;b&gt;Ben &amp; &quot;Bo&quot; &#39;x&#39;&lt;/b&gt;";
  EXPECT_EQ(page, "<p title=\"" + escaped + "\">" + escaped + "&lt;i&gt;a&lt;b<hr>42</p>");
}

}  // namespace
