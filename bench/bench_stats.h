// Timing helpers shared by the benchmarks: machines are noisy, so every figure is a median.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace vget::bench {

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace vget::bench
