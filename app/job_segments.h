// What a job knows of its segments while and after they are settled: each segment's outcome,
// and the running counts that the status line and the window title read meanwhile.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/download_status.h"
#include "screen/missing_segments.h"
#include "store/download.h"

namespace vget {

// Every outcome goes through settle(), which keeps it and counts it, so the counts always agree
// with the outcomes; the job's end reads its figures from here and nowhere else.
class JobSegments {
 public:
  explicit JobSegments(std::size_t total) : results_(total) {}
  JobSegments(const JobSegments&) = delete;
  JobSegments& operator=(const JobSegments&) = delete;

  // Once per segment, by the worker that downloaded it or by the take-over from an earlier job
  // (`taken_over`). Segments may be settled from several threads at once, each its own.
  void settle(std::size_t i, DownloadResult result, bool taken_over = false);

  // The counts as they go, for the status line; received_bytes is raised by the fetches.
  const DownloadCounters& counters() const { return counters_; }
  std::atomic<std::uint64_t>* received_bytes() { return &counters_.received_bytes; }

  // Read once the segments being settled have been (the pool has ended).
  std::size_t total() const { return results_.size(); }
  bool stored(std::size_t i) const { return results_[i].stored; }
  std::size_t stored_count() const { return counters_.stored.load(); }
  std::size_t failed_count() const { return counters_.failed.load(); }
  std::size_t taken_over_count() const { return taken_over_.load(); }
  // Bytes of the segments downloaded by this job (taken-over ones not counted).
  std::uint64_t downloaded_bytes() const {
    return counters_.stored_bytes.load() - taken_over_bytes_.load();
  }
  // The first segments not stored (at most kMaxMissingNamed: only those are named), in list
  // order, with why their last attempt failed; the list can be long and most of it stored.
  std::vector<MissingSegment> missing(const std::vector<std::string>& ts_list) const;
  // How many segments were not stored, settled as failed or never settled.
  std::size_t missing_count() const { return results_.size() - stored_count(); }

 private:
  std::vector<DownloadResult> results_;
  DownloadCounters counters_;
  std::atomic<std::size_t> taken_over_{0};
  std::atomic<std::uint64_t> taken_over_bytes_{0};
};

}  // namespace vget
