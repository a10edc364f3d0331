#include "app/job_segments.h"

#include <utility>

namespace vget {

void JobSegments::settle(std::size_t i, DownloadResult result, bool taken_over) {
  if (result.stored) {
    if (taken_over) {
      taken_over_bytes_ += result.bytes;
      ++taken_over_;
    }
    counters_.stored_bytes += result.bytes;
    ++counters_.stored;
  } else {
    ++counters_.failed;
  }
  results_[i] = std::move(result);
}

std::vector<MissingSegment> JobSegments::missing(const std::vector<std::string>& ts_list) const {
  std::vector<MissingSegment> missing;
  for (std::size_t i = 0;
       i < results_.size() && i < ts_list.size() && missing.size() < kMaxMissingNamed; ++i) {
    // A segment no attempt was made for (the job was interrupted) has no cause to give.
    if (!results_[i].stored) {
      missing.push_back(
          {ts_list[i], results_[i].failure ? *results_[i].failure
                                           : message(TextId::outside_failure, {own({})})});
    }
  }
  return missing;
}

}  // namespace vget
