// The platform's side of console output: how bytes reach standard output or standard error,
// and whether one of them is a terminal, how wide it is and whether it takes escape sequences.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace vget {

// Writes UTF-8 text to stream and flushes it. A Windows console is given the text as UTF-16, so
// it shows right whatever the console's code page; a pipe or a file gets the bytes unchanged.
// Callers keep their own lock.
void write_console_bytes(std::FILE* stream, std::string_view bytes);

// Whether stream is an interactive terminal (a console on Windows).
bool is_terminal(std::FILE* stream);

// Columns of the terminal behind stream; 0 when unknown or not a terminal.
std::size_t terminal_columns(std::FILE* stream);

// Makes the terminal behind stream take escape sequences (erase to end of line) where it can be
// switched to that (Windows 10 and later consoles); true when it takes them.
bool enable_terminal_sequences(std::FILE* stream);

// Gives the terminal back the mode enable_terminal_sequences changed, for whatever runs in it
// after this program. Safe to call from a console event handler.
void restore_terminal_modes();

}  // namespace vget
