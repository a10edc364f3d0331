/*
 * Saves the user's title when built, replaces it as the counts change and restores it when
 * destroyed, doing the last two only if saving reported success.
 */
#include "screen/window_progress.h"

#include "screen/window_progress_text.h"
#include "screen/window_title.h"

namespace vget {
namespace {

constexpr auto kMinInterval = std::chrono::milliseconds(250);

}  // namespace

WindowProgress::WindowProgress(std::size_t total) : total_(total) {
  shown_ = save_window_title();
  if (shown_) update(0, 0, true);
}

WindowProgress::~WindowProgress() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (shown_) restore_window_title();
}

void WindowProgress::update(std::size_t stored, std::size_t failed, bool now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!shown_) return;
  std::string title = window_title_text(stored, total_, user_language());
  const bool any_failed = failed > 0;
  // The failed flag is compared separately because the title's text does not carry it.
  if (title == last_title_ && any_failed == last_failed_) return;
  const auto time = std::chrono::steady_clock::now();
  // A change skipped here leaves the last_ fields alone, so a later call with the same counts can
  // still show it.
  if (!now && time - last_time_ < kMinInterval) return;
  show_window_progress(title, stored_percent(stored, total_), any_failed);
  last_title_ = std::move(title);
  last_failed_ = any_failed;
  last_time_ = time;
}

}  // namespace vget
