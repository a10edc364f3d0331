#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <iostream>

#include "app/interrupt_state.h"
#include "app/platform.h"
#include "app/window_title.h"
#include "common/console.h"
#include "common/console_device.h"

namespace vget {
namespace {

InterruptState state;

// Safe in a signal handler: atomics, write and _exit only. A status line still showing is
// ended with a line break, so the shell's prompt starts on a line of its own.
extern "C" void on_sigint(int) {
  if (state.on_interrupt()) {
    if (status_line_showing()) {
      [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    }
    restore_window_title_at_interrupt();
    _exit(kInterruptedExitStatus);
  }
}

}  // namespace

void prepare_console() {
  signal(SIGPIPE, SIG_IGN);
  // libcurl converts an international host name from the character type's encoding, and the
  // addresses are UTF-8 whatever the user's locale. Only LC_CTYPE, whose single-byte classes
  // (isspace, tolower) are the C locale's: messages and numbers stay as they were. Where the
  // system has no C.UTF-8, such names fail as before.
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::istream& program_input() { return std::cin; }

// A terminal window on POSIX systems belongs to its shell, which stays.
void hold_console_window(ProgramEnd) {}

void restore_console() { restore_terminal_modes(); }

// Terminals on POSIX systems keep a selection apart from the program's output.
ConsoleSelectionPaused::ConsoleSelectionPaused() = default;
ConsoleSelectionPaused::~ConsoleSelectionPaused() = default;

void install_interrupt_handler() {
  struct sigaction action = {};
  action.sa_handler = on_sigint;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void defer_interrupts() { state.defer(); }

bool stop_deferring_interrupts() { return state.stop_deferring(); }

const std::atomic<bool>& interrupt_requested() { return state.requested(); }

void reset_interrupt_state() { state.reset(); }

}  // namespace vget
