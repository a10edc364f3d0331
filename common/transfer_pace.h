// What keeps a transfer alive: data often enough, and once an answer has begun, enough of it.
// The rules are judged at the times the caller gives, so a test can run them on a clock of its
// own.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace vget {

// A transfer whose answer brings fewer than this many bytes in any kSlowWindow is too slow:
// it would hold its caller for good while looking alive (a byte every few seconds).
inline constexpr std::uint64_t kSlowBytes = 1024;
inline constexpr std::chrono::seconds kSlowWindow{30};

enum class PaceVerdict { fine, silent, too_slow };

class TransferPace {
 public:
  using Clock = std::chrono::steady_clock;

  // `silence_limit`: the longest wait without data (connection set-up, the wait for the answer,
  // a gap in it); none: no limit.
  TransferPace(Clock::time_point start, std::optional<Clock::duration> silence_limit);

  // A request went out on a ready connection (the first, or a redirect's): the wait for its
  // answer begins, and the answer's pace is measured afresh from its first byte.
  void request_sent(Clock::time_point at);
  // `bytes` of the answer (its head or its body) were taken.
  void arrived(Clock::time_point at, std::uint64_t bytes);

  // silent: more than the silence limit without data. too_slow: more than kSlowWindow since
  // the answer's first byte, and fewer than kSlowBytes in the last kSlowWindow.
  PaceVerdict verdict(Clock::time_point now) const;
  // When the verdict turns, unless data arrives first.
  Clock::time_point next_deadline() const;

 private:
  // Where the last kSlowWindow must begin for the answer to be fast enough, once it began.
  std::optional<Clock::time_point> slow_window_start() const;

  std::optional<Clock::duration> silence_limit_;
  Clock::time_point last_data_;
  // The current answer's first byte, once it came.
  std::optional<Clock::time_point> answer_start_;
  // The latest arrivals, just enough of them to hold kSlowBytes: the first one's time is when
  // the newest kSlowBytes began to arrive. At most kSlowBytes entries, usually one.
  std::deque<std::pair<Clock::time_point, std::uint64_t>> recent_;
  std::uint64_t recent_bytes_ = 0;
};

}  // namespace vget
