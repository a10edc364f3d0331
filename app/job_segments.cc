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
    // The download's words, outside text in them already cut: escaped whole, as they are.
    if (!results_[i].stored) {
      missing.push_back(
          {ts_list[i], message(TextId::outside_failure, {outside_whole(results_[i].failure)})});
    }
  }
  return missing;
}

}  // namespace vget
