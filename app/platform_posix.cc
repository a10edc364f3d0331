#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "app/platform.h"

namespace vget {
namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> deferred{false};

// Safe in a signal handler: atomics and _exit only.
extern "C" void on_sigint(int) {
  if (!deferred.load() || interrupted.exchange(true)) _exit(kInterruptedExitStatus);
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
