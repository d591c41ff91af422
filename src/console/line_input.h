// Line input from standard input, and the rule that keeps prompts visible.
#pragma once

#include <array>
#include <cstddef>

namespace console {

/// Room for one line: at most 255 characters and the terminating zero.
constexpr std::size_t LineBufferSize = 256;
using LineBuffer = std::array<char, LineBufferSize>;

/// Reads the next line into `line`, without its line end. A CR directly before
/// the LF is dropped; any other byte is kept. Characters past the 255th are
/// read and thrown away. Returns true when a line was stored. At end of input
/// or after a read error it returns false; `line` is then left unchanged,
/// unless a partial line had been read before the error. Once input has ended,
/// every later call returns false at once. Before it would wait for input,
/// everything printed to standard output is written out. Input that is
/// non-blocking is waited for like any other.
bool readLine(LineBuffer& line);

/// For the end of the dialogue: when input has ended and standard output is
/// a terminal, ends the line on the screen, so that what the shell prints
/// next starts on a line of its own. Output to a file or a pipe is left as it
/// is.
void endLineAtEndOfInput();

/// Reads from `fd` from now on, forgetting any buffered input and any end of
/// input seen so far. Standard input (0) is the default.
void readInputFrom(int fd);

}  // namespace console
