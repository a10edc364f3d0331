// The merge's progress on standard error: files done out of the total.
#pragma once

#include <cstddef>
#include <string>

#include "screen/language.h"

namespace vget {

struct ProgressBar {
  std::size_t total = 0;
  // Redraw one line in place with "\r" (a terminal); otherwise only a final plain line, so
  // logs and pipes get no carriage-return clutter.
  bool in_place = false;
};

// What to write once `done` of the files are finished (done == 0 before the first one); the
// final plain line's words in `language`.
std::string progress_text(const ProgressBar& bar, std::size_t done, Language language);

// A bar for `total` files on standard error, in place when that is a terminal.
ProgressBar merge_progress_bar(std::size_t total);

// Writes progress_text() to standard error, in the user's language.
void show_progress(const ProgressBar& bar, std::size_t done);

// After a merge that stopped part way: ends the bar's unfinished line on a terminal, so what
// follows starts on a line of its own.
void end_progress_early(const ProgressBar& bar);

}  // namespace vget
