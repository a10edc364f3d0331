// The current download rate, from samples of the bytes received so far, and the time left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace vget {

// How far back the current rate looks.
inline constexpr double kRateWindowSeconds = 3.0;

struct RateSample {
  double at_seconds = 0;  // since any fixed moment, never going back
  std::uint64_t received_bytes = 0;
};

struct RateWindow {
  std::deque<RateSample> samples;  // oldest first, spanning a little over the window
};

// Adds a sample and forgets those no longer needed for the window.
void add_sample(RateWindow& window, RateSample sample);

// Bytes per second over the last kRateWindowSeconds (or since the first sample); nullopt until
// the samples span half a second.
std::optional<double> current_rate(const RateWindow& window);

// Seconds until the segments not yet finished are stored, guessing each at the average size
// of those stored so far; nullopt before the first is stored or while nothing arrives.
std::optional<double> seconds_left(std::uint64_t stored_bytes, std::size_t stored,
                                   std::size_t failed, std::size_t total,
                                   std::optional<double> rate);

}  // namespace vget
