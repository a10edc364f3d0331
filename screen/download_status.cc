/*
 * A thread of the object's own reads the shared counters, works out rate and time left, and draws
 * the line until the destructor stops it. The counters are atomics read without a lock; mutex_ and
 * wake_ serve stop_. The counters and the title are used from that thread, so both must outlive
 * the object.
 */
#include "screen/download_status.h"

#include <chrono>
#include <system_error>

#include "screen/console.h"
#include "screen/console_device.h"
#include "screen/language.h"
#include "screen/progress_text.h"
#include "screen/transfer_rate.h"
#include "screen/window_progress.h"

namespace vget {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// When the terminal does not say how wide it is.
constexpr std::size_t kDefaultColumns = 80;

}  // namespace

DownloadStatus::DownloadStatus(std::size_t total, const DownloadCounters& counters,
                               WindowProgress* title) {
  if (!is_terminal(stderr)) return;
  try {
    // Started in the body, when the mutex, the condition variable and stop_ already exist for run
    // to use.
    thread_ = std::thread([this, total, &counters, title] { run(total, counters, title); });
  } catch (const std::system_error&) {
    // No thread to spare: the job runs without its status line.
  }
}

DownloadStatus::~DownloadStatus() {
  // No thread was started, so no line was drawn and there is none to remove.
  if (!thread_.joinable()) return;
  {
    // Without the lock, the notice could fall between run's test of stop_ and its wait, and be
    // lost for a whole interval.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // Only after the join: a thread still running could draw the line again.
  remove_status_line();
}

void DownloadStatus::run(std::size_t total, const DownloadCounters& counters,
                         WindowProgress* title) {
  const auto start = Clock::now();
  RateWindow window;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    StatusFields fields;
    fields.total = total;
    fields.stored = counters.stored.load();
    fields.failed = counters.failed.load();
    fields.received_bytes = counters.received_bytes.load();
    add_sample(window, {std::chrono::duration<double>(Clock::now() - start).count(),
                        fields.received_bytes});
    fields.rate = current_rate(window);
    fields.seconds_left = seconds_left(counters.stored_bytes.load(), fields.stored, fields.failed,
                                       total, fields.rate);
    const std::size_t columns = terminal_columns(stderr);
    show_status_line(status_line(fields, columns > 0 ? columns : kDefaultColumns, user_language()));
    if (title != nullptr) title->update(fields.stored, fields.failed);
    // The wait gives up the lock, which lets the destructor set stop_; a pass of drawing holds it
    // throughout.
    wake_.wait_for(lock, kRedrawInterval, [this] { return stop_; });
  }
}

}  // namespace vget
