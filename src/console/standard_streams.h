// The three standard descriptors, made safe to rely on at start-up, and the
// writer that all of the drill's output to standard output goes through.
#pragma once

namespace console {

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (read-only
/// for 0, write-only for 1 and 2), so that no file the program opens later
/// takes the place of a standard stream and receives text meant for the
/// screen. Call first thing in main, before any other open. Returns false
/// when a closed descriptor could not be filled.
bool openStandardStreams();

/// Whether openStandardStreams found `fd` (0, 1 or 2) closed and filled it.
bool foundClosed(int fd);

/// Makes standard output suitable for a dialogue: written at once on a
/// terminal, kept in a 64 KiB block otherwise, and flushed at exit. Call
/// before the first print.
void prepareOutput();

/// Formats like printf and adds the text to standard output. Every byte is
/// written, however often descriptor 1 cuts a write short, refuses it for now
/// (non-blocking) or is interrupted; on any other write error the text held
/// is dropped, as output is best effort.
[[gnu::format(printf, 1, 2)]] void print(const char* format, ...);

/// Writes out what standard output holds.
void flushOutput();

/// Waits until `fd` is ready for `events` (POLLIN, POLLOUT). For a descriptor
/// that another program has left non-blocking: a read or write then refuses
/// with EAGAIN instead of waiting, and the descriptor's flags are not ours to
/// change.
void waitUntilReady(int fd, short events);

/// True for the error of a read or write that would have had to wait.
bool mustWait(int error);

}  // namespace console
