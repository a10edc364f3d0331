// Console set-up, console input and the reaction to an interrupt: the program's platform-specific
// part of the job loop (platform_posix.cc, platform_windows.cc).
#pragma once

#include <atomic>
#include <istream>

#include "app/interrupt_state.h"
#include "screen/console_window.h"

namespace vget {

inline constexpr int kInterruptedExitStatus = 130;

// Byte-exact standard streams (no line-end translation on Windows; UTF-8 consoles); on POSIX a
// closed pipe becomes a write error instead of a silent death, and host names are read as UTF-8
// (a UTF-8 character type) whatever the user's locale. Before any other thread exists.
void prepare_console();

// Gives the console back as the program found it, on the way out (a Windows console's output
// mode, changed for the status line).
void restore_console();

// While a job runs, a click in a Windows console must not start a selection (Quick Edit), which
// holds every write, and with them the downloads, until it ends. The user's mode comes back
// when this goes away (at the prompt, on a failure) or when Ctrl-C ends the program.
class ConsoleSelectionPaused {
 public:
  ConsoleSelectionPaused();
  ~ConsoleSelectionPaused();
  ConsoleSelectionPaused(const ConsoleSelectionPaused&) = delete;
  ConsoleSelectionPaused& operator=(const ConsoleSelectionPaused&) = delete;
};

// Called last, once the program's last line is out: in a console window of the program's own
// (Windows, started with a double click), after a failure, says that Enter closes the window
// and waits for Enter or the console's end (see hold_window_after). Nothing elsewhere.
void hold_console_window(ProgramEnd end);

// Standard input as the job loop reads it, as UTF-8 lines. A Windows console is read as UTF-16,
// so whatever an input method types arrives intact.
std::istream& program_input();

// From now on an interrupt ends the program at once, except while a job defers interrupts (see
// below). On POSIX systems Ctrl-C (SIGINT), Ctrl-\ (SIGQUIT), the terminal's hang-up (SIGHUP)
// and a request to end (SIGTERM) are interrupts, and the program ends with 128 + the signal's
// number (130 after Ctrl-C). On Windows Ctrl-C and Ctrl-Break are, and so are the console
// window's closing, log-off and shut-down, after which Windows ends the process as soon as the
// handler returns: the handler returns only once the job has cleared up (for at most about 4 s,
// within the 5 s Windows allows). Every one ends the program with kInterruptedExitStatus there.
void install_interrupt_handler();

// The program's interrupts. While a job defers them (DeferredInterrupts), an interrupt only
// raises interrupt_requested(), so that downloads in flight and the merge can wind down and
// remove their temporary files; a second Ctrl-C still ends at once.
InterruptState& program_interrupts();
const std::atomic<bool>& interrupt_requested();

// The status the program ends with after a job that an interrupt ended.
int interrupted_exit_status();

// Forgets an interrupt a job was ended by, and any deferring left from it: the program ends
// after such a job, but a test running many jobs in one process goes on to the next.
void reset_interrupt_state();

}  // namespace vget
