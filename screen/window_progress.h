// A job's progress in the window title while it downloads and merges: "vget 123/300 (41%)".
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace vget {

// While it lives, the title shows the job's progress; when it goes away (the job merged,
// failed or was interrupted) the user's title comes back. Nothing at all happens when
// standard error is not a terminal.
class WindowProgress {
 public:
  explicit WindowProgress(std::size_t total);
  ~WindowProgress();
  WindowProgress(const WindowProgress&) = delete;
  WindowProgress& operator=(const WindowProgress&) = delete;

  // From any thread. A title bar redrawn ten times a second only flickers: changes are shown at
  // most every 250 ms, unless `now` (the downloads' end).
  void update(std::size_t stored, std::size_t failed, bool now = false);

 private:
  std::mutex mutex_;
  bool shown_ = false;
  std::size_t total_;
  std::string last_title_;
  bool last_failed_ = false;
  std::chrono::steady_clock::time_point last_time_{};
};

}  // namespace vget
