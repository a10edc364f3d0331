// Console output shared by the main thread and the workers: a whole line per write, so lines
// from several threads never mix mid-line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vget {

// One value on its own line on standard output, flushed at once.
void print_line(std::string_view text);

// One value on its own line on standard output, made by `write`, which hands it over a piece
// at a time through the function it is given (each piece whole characters), so a long line is
// never held whole. Other lines wait until it has ended.
void print_line_in_pieces(
    const std::function<void(const std::function<void(std::string_view)>&)>& write);

// Text with no line break after it (the prompt), flushed at once.
void print_prompt(std::string_view text);

// One diagnostic line on standard error.
void print_error_line(std::string_view text);

// A status line kept below the printed lines on standard error, for a terminal only (the
// caller checks): shown, or replaced in place. While it shows, a line printed on either stream
// first takes it away, then the line is written and the status line drawn again, so neither
// is ever torn. `text` is one line that fits the terminal, without a line break.
void show_status_line(std::string_view text);

// Takes the status line away, leaving the cursor at the start of a clean line.
void remove_status_line();

// Whether a status line is showing. Safe in a signal handler.
bool status_line_showing();

// Escape sequences for the terminal behind standard error that show nothing where the lines
// are (a window title, say): written whole, without touching the status line. For a terminal
// only (the caller checks).
void write_terminal_control(std::string_view bytes);

}  // namespace vget
