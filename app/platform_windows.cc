#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "app/interrupt_state.h"
#include "app/platform.h"
#include "screen/console.h"
#include "screen/console_device.h"
#include "screen/say.h"
#include "screen/utf16_windows.h"
#include "screen/window_title.h"

namespace vget {
namespace {

InterruptState state;

// The console input's mode before Quick Edit was turned off for a job; restored at the prompt,
// or by the Ctrl-C handler before it ends the process.
std::atomic<bool> input_mode_saved{false};
std::atomic<DWORD> saved_input_mode{0};

// Raised while a window of the program's own is held open after a failure: Ctrl-C then ends
// the program with the failure's status, as Enter would.
std::atomic<bool> holding_window{false};

void restore_input_mode() {
  if (input_mode_saved.exchange(false)) {
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_input_mode.load());
  }
}

// Ends the process at once (no exit handlers, which could wait on locks the worker threads
// hold), like _exit. A status line still showing is ended with a line break, so the prompt
// starts on a line of its own.
[[noreturn]] void end_now() {
  if (status_line_showing()) _write(2, "\n", 1);
  restore_input_mode();
  restore_window_title_at_interrupt();
  restore_terminal_modes();
  // The window held open after a failure ends with the failure's status, as Enter would.
  TerminateProcess(GetCurrentProcess(), holding_window.load() ? 1 : kInterruptedExitStatus);
  for (;;) Sleep(INFINITE);
}

// Windows ends the process as soon as the handler returns from these, and anyway about 5 s
// after the window closed: a job's clean-up is waited for here, for at most 4 s.
bool ends_the_process(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// Runs on a thread of its own that Windows starts for the console event.
BOOL WINAPI on_console_event(DWORD event) {
  const bool keyboard = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (!keyboard && !ends_the_process(event)) return FALSE;
  // A second Ctrl-C is a person who will not wait for the clean-up; a closing window after a
  // Ctrl-C still waits for it.
  if (state.on_interrupt(kInterruptedExitStatus, keyboard) == InterruptAction::end_now) end_now();
  if (keyboard) return TRUE;
  for (int i = 0; i < 80 && state.deferring(); ++i) Sleep(50);
  end_now();
}

// Lines typed at a console, read as UTF-16 with ReadConsoleW and handed on as UTF-8.
class ConsoleInput : public std::streambuf {
 public:
  explicit ConsoleInput(HANDLE handle) : handle_(handle) {}

 protected:
  int_type underflow() override {
    while (gptr() == egptr()) {
      wchar_t wide[4096];
      DWORD got = 0;
      SetLastError(ERROR_SUCCESS);
      if (!ReadConsoleW(handle_, wide, 4096, &got, nullptr)) {
        // Ctrl-C interrupts the read; the console handler is ending the process meanwhile.
        if (GetLastError() == ERROR_OPERATION_ABORTED) {
          Sleep(100);
          continue;
        }
        return traits_type::eof();
      }
      if (got == 0) {
        // Ctrl-C can also end the read "successfully" with nothing read: not the end of input,
        // which would race the handler's own ending with a different status.
        if (GetLastError() == ERROR_OPERATION_ABORTED) {
          Sleep(100);
          continue;
        }
        return traits_type::eof();
      }
      std::wstring text = pending_ + std::wstring(wide, got);
      pending_.clear();
      // Ctrl-Z at the start of a line is the console's end of input.
      if (at_line_start_ && text[0] == 0x1a) return traits_type::eof();
      // Half of a surrogate pair waits for the other half.
      if (text.back() >= 0xd800 && text.back() <= 0xdbff) {
        pending_ = text.back();
        text.pop_back();
      }
      buffer_ = utf8_from_utf16(text);
      if (!buffer_.empty()) at_line_start_ = buffer_.back() == '\n';
      setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
    }
    return traits_type::to_int_type(*gptr());
  }

 private:
  HANDLE handle_;
  std::wstring pending_;
  std::string buffer_;
  bool at_line_start_ = true;
};

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

}  // namespace

// The console's code pages are left alone: console text goes through WriteConsoleW and
// ReadConsoleW, and a changed code page would outlast the program in the user's window.
void prepare_console() {
  // Pipes and files get exactly the bytes written: "\n" stays "\n", and a 0x1a byte in input
  // is not taken for the end.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::istream& program_input() {
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (!is_console(handle)) return std::cin;
  static ConsoleInput buffer(handle);
  static std::istream console(&buffer);
  return console;
}

void hold_console_window(ProgramEnd end) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD processes[4];
  const ConsoleFacts facts{is_console(input), is_terminal(stderr),
                           GetConsoleProcessList(processes, 4)};
  if (!hold_window_after(end, facts)) return;
  say(message(TextId::close_window));
  holding_window.store(true);
  // Lines typed ahead for jobs that will not run must not close the window unread.
  FlushConsoleInputBuffer(input);
  for (;;) {
    wchar_t typed[256];
    DWORD got = 0;
    SetLastError(ERROR_SUCCESS);
    const BOOL read = ReadConsoleW(input, typed, 256, &got, nullptr);
    // Ctrl-C ends the read; the console handler is ending the process meanwhile.
    if (GetLastError() == ERROR_OPERATION_ABORTED) {
      Sleep(100);
      continue;
    }
    // A failed or empty read: the console has gone.
    if (!read || got == 0) return;
    // A line read whole ends with the Enter that closes the window; a longer one comes in parts.
    for (DWORD i = 0; i < got; ++i) {
      if (typed[i] == L'\r' || typed[i] == L'\n') return;
    }
  }
}

void restore_console() {
  restore_input_mode();
  restore_terminal_modes();
}

ConsoleSelectionPaused::ConsoleSelectionPaused() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!is_console(input) || !GetConsoleMode(input, &mode)) return;
  if ((mode & ENABLE_QUICK_EDIT_MODE) == 0) return;
  saved_input_mode.store(mode);
  // ENABLE_EXTENDED_FLAGS makes the console take the Quick Edit bit as given.
  if (SetConsoleMode(input, (mode | ENABLE_EXTENDED_FLAGS) & ~DWORD{ENABLE_QUICK_EDIT_MODE})) {
    input_mode_saved.store(true);
  }
}

ConsoleSelectionPaused::~ConsoleSelectionPaused() { restore_input_mode(); }

void install_interrupt_handler() { SetConsoleCtrlHandler(on_console_event, TRUE); }

InterruptState& program_interrupts() { return state; }

const std::atomic<bool>& interrupt_requested() { return state.requested(); }

int interrupted_exit_status() { return kInterruptedExitStatus; }

void reset_interrupt_state() { state.reset(); }

}  // namespace vget
