#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "screen/console.h"
#include "screen/console_device.h"
#include "screen/window_progress_text.h"
#include "screen/window_title.h"

namespace vget {
namespace {

// Raised once the user's title is on the terminal's title stack; read in the signal handler.
std::atomic<bool> title_pushed{false};

// The Linux virtual console and a dumb terminal keep no title, and the first prints the title
// sequence's text where the user reads.
bool terminal_keeps_titles() {
  const char* term = std::getenv("TERM");
  return term == nullptr || (std::strcmp(term, "linux") != 0 && std::strcmp(term, "dumb") != 0);
}

}  // namespace

bool save_window_title() {
  if (!is_terminal(stderr) || !terminal_keeps_titles()) return false;
  write_terminal_control(kPushTitle);
  title_pushed.store(true);
  return true;
}

void show_window_progress(std::string_view title, unsigned, bool) {
  write_terminal_control(set_title_sequence(title));
}

void restore_window_title() {
  if (title_pushed.exchange(false)) write_terminal_control(kPopTitle);
}

void restore_window_title_at_interrupt() {
  if (title_pushed.load()) {
    [[maybe_unused]] const ssize_t ignored =
        write(STDERR_FILENO, kPopTitle.data(), kPopTitle.size());
  }
}

}  // namespace vget
