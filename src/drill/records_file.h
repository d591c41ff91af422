// Appending an entry to records.txt.
#pragma once

#include <string_view>

namespace drill {

/// Appends `entry` to records.txt in the working directory, creating the file
/// when it is missing, in one write so that players writing at the same time
/// never interleave. Best effort: a file that cannot be opened or written is
/// passed over in silence.
void appendToRecordsFile(std::string_view entry);

}  // namespace drill
