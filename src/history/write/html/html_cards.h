// Report cards: `--html -o FOLDER/` writes the class page as FOLDER/index.html
// and a page per student beside it, each linking to the other.
// Stage: write (write/html); includes base, read, model, class.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/class/students.h"
#include "history/model/model.h"

namespace history {

/// The file name of the card of the student named `name` (any bytes): up to
/// 32 of its ASCII letters and digits, lower-cased, with every run of other
/// bytes as one '-' ("student" when none is left), then '-' and 12 hex
/// digits of a hash of the exact bytes of the name and `salt`, then ".html".
/// Only a-z, 0-9, '-' and ".html": no folder, no hidden file, and the same
/// name on every run.
std::string cardFileName(std::string_view name, std::uint32_t salt = 0);

/// Whether `file` has the form that cardFileName gives.
bool isCardFileName(std::string_view file);

/// The card files of `names`, in their order: cardFileName, salted again
/// where a name's file would be another's (a hash shared), so that no two
/// students share a file, even on a disk that ignores case.
std::vector<std::string> cardFileNames(const std::vector<std::string_view>& names);

/// Whether -o's `path` asks for a folder of cards: it ends in '/', or names
/// an existing folder.
bool namesCardFolder(const std::string& path);

/// Writes a card per student of `report` into `folder` (made if missing,
/// one level), then `folder`/index.html, each through a temporary file
/// renamed over it, then removes the cards that earlier runs wrote there
/// (as listed in its .plinkor-history-cards) and no student has now; no
/// other file of the folder is touched, and a run that fails leaves the
/// old index with all of its cards. False, with a message, when a file
/// cannot be written; `inputs` are never written over.
bool writeCardFolder(const std::string& folder, const std::vector<Group>& groups,
                     const ClassReport& report, const std::vector<std::string>& inputs);

}  // namespace history
