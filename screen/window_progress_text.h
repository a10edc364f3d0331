// The texts that show a job's progress outside the console's lines: the window title, and the
// escape sequences that set it in a terminal or the taskbar button's progress in Windows
// Terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "screen/language.h"

namespace vget {

// Whole percent of the segments stored, rounded down; 100 for a job of no segment.
unsigned stored_percent(std::size_t stored, std::size_t total);

// "vget 123/300 (41%)": the program, segments stored out of all, and that share.
std::string window_title_text(std::size_t stored, std::size_t total, Language language);

// A terminal's title stack: the user's title is saved before the job's and put back after it.
inline constexpr std::string_view kPushTitle = "\x1b[22;2t";
inline constexpr std::string_view kPopTitle = "\x1b[23;2t";

// OSC 2, ended by BEL, which every terminal that knows titles takes. `title` is the program's
// own text (no control characters).
std::string set_title_sequence(std::string_view title);

// Windows Terminal's taskbar progress (OSC 9;4): state 1 as the job goes, state 2 (shown red)
// once segments failed, at `percent`; kTaskbarProgressOff takes it away.
std::string taskbar_progress_sequence(unsigned percent, bool segments_failed);
inline constexpr std::string_view kTaskbarProgressOff = "\x1b]9;4;0\x07";

}  // namespace vget
