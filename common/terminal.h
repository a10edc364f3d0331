// What the program asks of the console it runs in: whether a stream is a terminal, how wide
// it is, and whether it takes escape sequences. The only platform-specific file in common/.
#pragma once

#include <cstddef>

namespace vget {

bool stdout_is_terminal();
bool stderr_is_terminal();

// Columns of the terminal on standard error; 0 when unknown.
std::size_t stderr_columns();

// Makes standard error take escape sequences (erase to end of line) where the console can be
// switched to that (Windows 10 and later); true when it takes them.
bool enable_terminal_sequences();

}  // namespace vget
