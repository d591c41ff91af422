// The three standard descriptors, made safe to rely on at start-up.
#pragma once

namespace console {

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (read-only
/// for 0, write-only for 1 and 2), so that no file the program opens later
/// takes the place of a standard stream and receives text meant for the
/// screen. Call first thing in main, before any other open. Returns false
/// when a closed descriptor could not be filled.
bool openStandardStreams();

}  // namespace console
