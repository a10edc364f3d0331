/*
 * Shows a merge's progress on standard error: a bar redrawn in place, or one closing line when
 * in_place is false. progress_text only builds the text, and show_progress writes it unless it is
 * empty.
 */
#include "screen/progress_bar.h"

#include <cstdio>

#include "screen/console_device.h"
#include "screen/message_text.h"

namespace vget {
namespace {

constexpr std::size_t kWidth = 40;

std::string count_text(std::size_t done, std::size_t total) {
  return std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace

std::string progress_text(const ProgressBar& bar, std::size_t done, Language language) {
  const bool finished = done >= bar.total;
  if (!bar.in_place) {
    if (!finished) return "";
    return message_text(message(TextId::merged, {number(done), number(bar.total)}), language) +
           "\n";
  }
  // Multiplied before dividing, or the fraction would be lost: 3 of 8 gives 120 / 8 = 15 marks. A
  // total of 0 counts as full.
  const std::size_t filled = bar.total == 0 ? kWidth : done * kWidth / bar.total;
  // "\r" goes back to the line's start, so each bar covers the one before.
  std::string text = "\r[";
  text.append(filled, '#');
  text.append(kWidth - filled, '.');
  text += "] " + count_text(done, bar.total);
  if (finished) text += "\n";
  return text;
}

ProgressBar merge_progress_bar(std::size_t total) { return {total, is_terminal(stderr)}; }

void show_progress(const ProgressBar& bar, std::size_t done) {
  const std::string text = progress_text(bar, done, user_language());
  if (text.empty()) return;
  write_console_bytes(stderr, text);
}

void end_progress_early(const ProgressBar& bar) {
  // An unfinished bar leaves the cursor on its line; the next output needs a new one.
  if (bar.in_place) write_console_bytes(stderr, "\n");
}

}  // namespace vget
