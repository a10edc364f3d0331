// The window's title, and in Windows Terminal its taskbar button, showing a job's progress:
// the platform's part (window_title_posix.cc, window_title_windows.cc). Nothing of it is done
// when standard error is not a terminal.
#pragma once

#include <string_view>

namespace vget {

// Keeps the user's title to put back later; false when nothing is to be shown.
bool save_window_title();

// Sets the title, and where the terminal shows it the taskbar button's progress.
void show_window_progress(std::string_view title, unsigned percent, bool segments_failed);

// Puts the user's title back and takes the taskbar's progress away; nothing when none was kept.
void restore_window_title();

// The same from the interrupt handler, as the process ends: async-signal-safe on POSIX.
void restore_window_title_at_interrupt();

}  // namespace vget
