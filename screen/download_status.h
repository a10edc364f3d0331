// The live status line of a job's downloads on standard error, when that is a terminal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vget {

// Raised by the workers as segments finish; received_bytes also by the fetches themselves
// (every body byte that arrives, failed attempts included).
struct DownloadCounters {
  std::atomic<std::size_t> stored{0};
  std::atomic<std::size_t> failed{0};
  std::atomic<std::uint64_t> stored_bytes{0};
  std::atomic<std::uint64_t> received_bytes{0};
};

class WindowProgress;

// While it lives and standard error is a terminal, redraws the status line ten times a second
// from the counters, and passes them to `title` (the window's) if given; when it goes away, the
// line is taken away. Off a terminal it does nothing at all, so the output stays byte for byte
// what it was.
class DownloadStatus {
 public:
  DownloadStatus(std::size_t total, const DownloadCounters& counters,
                 WindowProgress* title = nullptr);
  ~DownloadStatus();
  DownloadStatus(const DownloadStatus&) = delete;
  DownloadStatus& operator=(const DownloadStatus&) = delete;

 private:
  void run(std::size_t total, const DownloadCounters& counters, WindowProgress* title);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vget
