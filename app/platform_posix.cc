#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "app/platform.h"
#include "common/console.h"

namespace vget {
namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> deferred{false};

// Safe in a signal handler: atomics, write and _exit only. A status line still showing is
// ended with a line break, so the shell's prompt starts on a line of its own.
extern "C" void on_sigint(int) {
  if (!deferred.load() || interrupted.exchange(true)) {
    if (status_line_showing()) {
      [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    }
    _exit(kInterruptedExitStatus);
  }
}

}  // namespace

void prepare_console() { signal(SIGPIPE, SIG_IGN); }

std::istream& program_input() { return std::cin; }

void install_interrupt_handler() {
  struct sigaction action = {};
  action.sa_handler = on_sigint;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void defer_interrupts(bool on) { deferred.store(on); }

const std::atomic<bool>& interrupt_requested() { return interrupted; }

}  // namespace vget
