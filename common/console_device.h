// The platform's side of console output: how bytes reach standard output or standard error,
// and whether one of them is a terminal.
#pragma once

#include <cstdio>
#include <string_view>

namespace vget {

// Writes UTF-8 text to stream and flushes it. A Windows console is given the text as UTF-16, so
// it shows right whatever the console's code page; a pipe or a file gets the bytes unchanged.
// Callers keep their own lock.
void write_console_bytes(std::FILE* stream, std::string_view bytes);

// Whether stream is an interactive terminal (a console on Windows).
bool is_terminal(std::FILE* stream);

}  // namespace vget
