#include <windows.h>

#include <io.h>

#include <atomic>
#include <cstdlib>

#include "screen/console.h"
#include "screen/console_device.h"
#include "screen/utf16_windows.h"
#include "screen/window_progress_text.h"
#include "screen/window_title.h"

namespace vget {
namespace {

// The user's title, kept before the job's is set; the interrupt handler's thread reads it once
// title_saved is raised.
wchar_t saved_title[4096];
std::atomic<bool> title_saved{false};
// Whether the taskbar button shows the progress too (Windows Terminal only: other consoles
// may print the sequence).
std::atomic<bool> taskbar{false};

bool in_windows_terminal() {
  const char* session = std::getenv("WT_SESSION");
  return session != nullptr && *session != '\0';
}

}  // namespace

bool save_window_title() {
  if (!is_terminal(stderr)) return false;
  // An empty title reads as 0 characters; it is put back empty.
  saved_title[0] = L'\0';
  const DWORD length = GetConsoleTitleW(saved_title, sizeof saved_title / sizeof saved_title[0]);
  if (length == 0) saved_title[0] = L'\0';
  taskbar.store(in_windows_terminal() && enable_terminal_sequences(stderr));
  title_saved.store(true);
  return true;
}

void show_window_progress(std::string_view title, unsigned percent, bool segments_failed) {
  SetConsoleTitleW(utf16_from_utf8(title).c_str());
  if (taskbar.load()) write_terminal_control(taskbar_progress_sequence(percent, segments_failed));
}

void restore_window_title() {
  if (!title_saved.exchange(false)) return;
  SetConsoleTitleW(saved_title);
  if (taskbar.load()) write_terminal_control(kTaskbarProgressOff);
}

void restore_window_title_at_interrupt() {
  if (!title_saved.load()) return;
  SetConsoleTitleW(saved_title);
  if (taskbar.load()) _write(2, kTaskbarProgressOff.data(), kTaskbarProgressOff.size());
}

}  // namespace vget
