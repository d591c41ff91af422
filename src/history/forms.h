// The forms of plinkor-history's report, described once (the table in
// forms.cpp): when each applies, what it keeps of the tests while they are
// read (kept_tests.h), where it goes and how it is written.
// Stage: top; includes base, read, model, class, write, live.
//
// Adding a form: its option (options.cpp), a writer in forms.cpp that takes
// what its keeping kept, one entry in the table, and a command line that
// asks for it in the forms' test (which fails for an entry none reaches).
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/base/text.h"
#include "history/kept_tests.h"
#include "history/options.h"

namespace history {

/// How much of the report went out.
struct Outcome {
  bool filesRead = true;
  bool written = true;
};

/// Where a form goes.
enum class Output {
  stream,  // standard output, or the file of -o
  folder,  // files of its own in the folder that -o names
  itsOwn,  // the live view's screen, pipe or page, which it keeps itself
};

/// One form of the report.
struct Form {
  const char* name;
  // Whether the options ask for it, once no form before it in the table applies.
  bool (*applies)(const Options&);
  Keeping keeping;
  Output output;
  // Writes the form of what was kept; null for the live view, which runs by itself.
  Outcome (*write)(const Run&, const Kept&);
};

/// The digest's forms, by the name -o gives: a FOLDER/ letters, .mbox mail,
/// .md or .markdown Markdown, anything else (or none) plain text.
enum class DigestForm { text, markdown, mail, letters };
DigestForm digestFormFor(const std::optional<std::string>& output);

/// Every form, in the order they are tried.
std::span<const Form> forms();

/// The form that `options` asks for: the first that applies.
const Form& formFor(const Options& options);

/// Reads the tests as `form` keeps them and writes it to `out`.
Outcome writeForm(const Form& form, std::FILE* out, const Options& options, Display display);

/// The files a run reads, which -o never writes over: the records and the
/// roster.
std::vector<std::string> filesRead(const Options& options);

}  // namespace history
