// Whether the program holds its console window open after a failure, so that the failure line
// can be read: a console window of the program's own (started with a double click) closes the
// moment the program ends.
#pragma once

#include <cstddef>

namespace vget {

// How the program is ending.
enum class ProgramEnd { failure, end_of_input, interrupted };

// What the platform says of the console (Windows: GetConsoleMode on the standard handles,
// GetConsoleProcessList).
struct ConsoleFacts {
  bool input_is_console = false;
  bool error_is_console = false;
  std::size_t console_processes = 0;  // processes attached to the console, this one included
};

// Only after a failure, only when both standard input and standard error are the console (a
// pipe, a redirect or a batch file reads no Enter and shows nothing), and only when no other
// process shares the console: a cmd or PowerShell window stays open by itself.
bool hold_window_after(ProgramEnd end, const ConsoleFacts& console);

}  // namespace vget
