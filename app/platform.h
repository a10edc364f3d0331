// Console set-up and the reaction to an interrupt: the program's only platform-specific code.
#pragma once

#include <atomic>

namespace vget {

inline constexpr int kInterruptedExitStatus = 130;

// UTF-8 console output on Windows (the prompt is Chinese); on POSIX a closed pipe becomes a
// write error instead of a silent death.
void prepare_console();

// From now on an interrupt (Ctrl-C) ends the program at once with kInterruptedExitStatus,
// except while interrupts are deferred (see below).
void install_interrupt_handler();

// While deferred, an interrupt only raises interrupt_requested(), so that downloads in flight
// can wind down and remove their temporary files; a second interrupt still ends at once.
void defer_interrupts(bool deferred);
const std::atomic<bool>& interrupt_requested();

}  // namespace vget
