#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <iostream>

#include "app/interrupt_state.h"
#include "app/platform.h"
#include "screen/console.h"
#include "screen/console_device.h"
#include "screen/window_title.h"

namespace vget {
namespace {

InterruptState state;

// Ctrl-C, Ctrl-\, the terminal going away, and a request to end (kill, a shut-down).
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// Safe in a signal handler: atomics, write, nanosleep and _exit only. A status line still
// showing is ended with a line break, so the shell's prompt starts on a line of its own.
extern "C" void on_ending_signal(int number) {
  // A second Ctrl-C or Ctrl-\ is a person who will not wait for the clean-up. A hang-up or a
  // termination request may come twice without anyone insisting (a closing terminal signals
  // the program, then its shell may do so again): the clean-up goes on.
  const bool insists = number == SIGINT || number == SIGQUIT;
  const int exit_status = 128 + number;
  if (state.on_interrupt(exit_status, insists) == InterruptAction::end_now) {
    if (status_line_showing()) {
      [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    }
    restore_window_title_at_interrupt();
    _exit(exit_status);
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
  action.sa_handler = on_ending_signal;
  // One handler at a time on a thread: a second signal waits until the first has been seen to.
  sigemptyset(&action.sa_mask);
  for (const int number : kEndingSignals) sigaddset(&action.sa_mask, number);
  for (const int number : kEndingSignals) sigaction(number, &action, nullptr);
}

InterruptState& program_interrupts() { return state; }

const std::atomic<bool>& interrupt_requested() { return state.requested(); }

int interrupted_exit_status() { return state.exit_status(); }

void reset_interrupt_state() { state.reset(); }

}  // namespace vget
