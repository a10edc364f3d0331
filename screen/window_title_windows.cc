#include <windows.h>

#include <io.h>

#include <atomic>
#include <cstdlib>

#include "screen/console.h"
#include "screen/console_device.h"
#include "screen/title_writes.h"
#include "screen/utf16_windows.h"
#include "screen/window_progress_text.h"
#include "screen/window_title.h"

namespace vget {
namespace {

// The user's title, kept before the job's is set; the interrupt handler's thread reads it once
// `writes` is opened.
wchar_t saved_title[4096];
TitleWrites writes;
// Whether the taskbar button shows the progress too (Windows Terminal only: other consoles
// may print the sequence).
std::atomic<bool> taskbar{false};

bool in_windows_terminal() {
  const char* session = std::getenv("WT_SESSION");
  return session != nullptr && *session != '\0';
}

void pause_a_moment() { Sleep(2); }

}  // namespace

bool save_window_title() {
  if (!is_terminal(stderr)) return false;
  // An empty title reads as 0 characters; it is put back empty.
  saved_title[0] = L'\0';
  const DWORD length = GetConsoleTitleW(saved_title, sizeof saved_title / sizeof saved_title[0]);
  if (length == 0) saved_title[0] = L'\0';
  taskbar.store(in_windows_terminal() && enable_terminal_sequences(stderr));
  writes.open();
  return true;
}

void show_window_progress(std::string_view title, unsigned percent, bool segments_failed) {
  if (!writes.start_writing()) return;
  SetConsoleTitleW(utf16_from_utf8(title).c_str());
  if (taskbar.load()) write_terminal_control(taskbar_progress_sequence(percent, segments_failed));
  writes.done_writing();
}

void restore_window_title() {
  const auto put_back = [] {
    SetConsoleTitleW(saved_title);
    if (taskbar.load()) write_terminal_control(kTaskbarProgressOff);
  };
  restore_title(writes, put_back, pause_a_moment, false);
}

// On the console handler's thread: the console's lock may be held by a thread that is ending.
void restore_window_title_at_interrupt() {
  const auto put_back = [] {
    SetConsoleTitleW(saved_title);
    if (taskbar.load()) _write(2, kTaskbarProgressOff.data(), kTaskbarProgressOff.size());
  };
  restore_title(writes, put_back, pause_a_moment, true);
}

}  // namespace vget
