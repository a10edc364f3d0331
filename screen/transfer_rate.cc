/*
 * Keeps a sliding window of byte counts and divides the bytes gained across it by the time it
 * spans; the time left is worked out apart, from counts and a rate passed in.
 */
#include "screen/transfer_rate.h"

namespace vget {

void add_sample(RateWindow& window, RateSample sample) {
  window.samples.push_back(sample);
  // Keep one sample at or before the start of the window, so the rate spans all of it.
  while (window.samples.size() > 2 &&
         window.samples[1].at_seconds <= sample.at_seconds - kRateWindowSeconds) {
    // With samples at 0, 1 and 4 s, the one at 0 goes because 1 <= 4 - 3.
    window.samples.pop_front();
  }
}

std::optional<double> current_rate(const RateWindow& window) {
  if (window.samples.size() < 2) return std::nullopt;
  const RateSample& first = window.samples.front();
  const RateSample& last = window.samples.back();
  const double span = last.at_seconds - first.at_seconds;
  // The byte counts are unsigned, so a count that went back would wrap in the subtraction below.
  if (span < 0.5 || last.received_bytes < first.received_bytes) return std::nullopt;
  return static_cast<double>(last.received_bytes - first.received_bytes) / span;
}

std::optional<double> seconds_left(std::uint64_t stored_bytes, std::size_t stored,
                                   std::size_t failed, std::size_t total,
                                   std::optional<double> rate) {
  // Tested first, so a finished job gives 0 even without a rate, and the subtraction below cannot
  // wrap.
  if (stored + failed >= total) return 0.0;
  if (stored == 0 || !rate || !(*rate > 0)) return std::nullopt;
  const double average = static_cast<double>(stored_bytes) / static_cast<double>(stored);
  return average * static_cast<double>(total - stored - failed) / *rate;
}

}  // namespace vget
