#include "app/platform.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cstdio>

#include "common/console.h"

namespace vget {
namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> deferred{false};

// Safe in a signal handler: atomics, write and _exit only. A status line still showing is
// ended with a line break, so the shell's prompt starts on a line of its own.
void on_interrupt() {
  if (!deferred.load() || interrupted.exchange(true)) {
#ifdef _WIN32
    if (status_line_showing()) _write(2, "\n", 1);
    ExitProcess(kInterruptedExitStatus);
#else
    if (status_line_showing()) {
      [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    }
    _exit(kInterruptedExitStatus);
#endif
  }
}

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  on_interrupt();
  return TRUE;
}
#else
extern "C" void on_sigint(int) { on_interrupt(); }
#endif

}  // namespace

void prepare_console() {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
#else
  signal(SIGPIPE, SIG_IGN);
#endif
}

void install_interrupt_handler() {
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  struct sigaction action = {};
  action.sa_handler = on_sigint;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
#endif
}

void defer_interrupts(bool on) { deferred.store(on); }

const std::atomic<bool>& interrupt_requested() { return interrupted; }

}  // namespace vget
