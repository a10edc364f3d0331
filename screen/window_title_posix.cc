#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "screen/console.h"
#include "screen/console_device.h"
#include "screen/title_writes.h"
#include "screen/window_progress_text.h"
#include "screen/window_title.h"

namespace vget {
namespace {

// Opened once the user's title is on the terminal's title stack; used in the signal handler.
TitleWrites writes;

// The Linux virtual console and a dumb terminal keep no title, and the first prints the title
// sequence's text where the user reads.
bool terminal_keeps_titles() {
  const char* term = std::getenv("TERM");
  return term == nullptr || (std::strcmp(term, "linux") != 0 && std::strcmp(term, "dumb") != 0);
}

// Async-signal-safe, as is everything the handler's path uses.
void pause_a_moment() {
  const timespec moment{0, 2'000'000};
  nanosleep(&moment, nullptr);
}

void write_pop_title() {
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kPopTitle.data(), kPopTitle.size());
}

}  // namespace

bool save_window_title() {
  if (!is_terminal(stderr) || !terminal_keeps_titles()) return false;
  write_terminal_control(kPushTitle);
  writes.open();
  return true;
}

void show_window_progress(std::string_view title, unsigned, bool) {
  if (!writes.start_writing()) return;
  write_terminal_control(set_title_sequence(title));
  writes.done_writing();
}

void restore_window_title() {
  restore_title(
      writes, [] { write_terminal_control(kPopTitle); }, pause_a_moment, false);
}

void restore_window_title_at_interrupt() {
  restore_title(writes, write_pop_title, pause_a_moment, true);
}

}  // namespace vget
