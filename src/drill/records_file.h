// Appending an entry to records.txt.
#pragma once

#include <string_view>

namespace drill {

/// Appends `entry` to records.txt in the working directory, creating the file
/// when it is missing, in one write so that players writing at the same time
/// never interleave. Best effort: a file that cannot be opened or written is
/// passed over in silence, and so is anything but a regular file (a FIFO
/// never makes it wait), the file that standard output writes to, and a file
/// whose size limit the entry would cross.
/// The terminating signals (interrupt, terminate, hang-up, quit) are held
/// back while the entry is written, so it is whole or absent.
void appendToRecordsFile(std::string_view entry);

/// Makes a write past the process's file-size limit (ulimit -f) an ordinary
/// failed write instead of a SIGXFSZ that ends the program. Call at start-up.
void ignoreFileSizeLimitSignal();

}  // namespace drill
