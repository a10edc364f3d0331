/*
 * Judges a transfer by the time since its last data and by when its newest kSlowBytes began to
 * arrive. request_sent and arrived move that state, while verdict and next_deadline derive their
 * results from it. Both rely on slow_window_start, so the deadline named and the verdict given
 * agree.
 */
#include "common/transfer_pace.h"

#include <algorithm>

namespace vget {

TransferPace::TransferPace(Clock::time_point start, std::optional<Clock::duration> silence_limit)
    : silence_limit_(silence_limit), last_data_(start) {}

void TransferPace::request_sent(Clock::time_point at) {
  last_data_ = at;
  answer_start_.reset();
  recent_.clear();
  recent_bytes_ = 0;
}

void TransferPace::arrived(Clock::time_point at, std::uint64_t bytes) {
  last_data_ = at;
  if (bytes == 0) return;
  if (!answer_start_) answer_start_ = at;
  recent_.emplace_back(at, bytes);
  recent_bytes_ += bytes;
  // Three arrivals of 512 total 1536; without the first, 1024 remain, so it goes. A lone entry
  // leaves 0 and stays, so front() stays valid.
  while (recent_bytes_ - recent_.front().second >= kSlowBytes) {
    recent_bytes_ -= recent_.front().second;
    recent_.pop_front();
  }
}

std::optional<TransferPace::Clock::time_point> TransferPace::slow_window_start() const {
  if (!answer_start_) return std::nullopt;
  // Until kSlowBytes have come, the window runs from the answer's first byte.
  return recent_bytes_ >= kSlowBytes ? recent_.front().first : *answer_start_;
}

TransferPace::Clock::time_point TransferPace::next_deadline() const {
  auto deadline = Clock::time_point::max();
  if (silence_limit_) deadline = last_data_ + *silence_limit_;
  if (const auto from = slow_window_start()) deadline = std::min(deadline, *from + kSlowWindow);
  return deadline;
}

PaceVerdict TransferPace::verdict(Clock::time_point now) const {
  // Silence wins when both limits have passed. Exactly at a limit the verdict is still fine.
  if (silence_limit_ && now - last_data_ > *silence_limit_) return PaceVerdict::silent;
  if (const auto from = slow_window_start(); from && now - *from > kSlowWindow) {
    return PaceVerdict::too_slow;
  }
  return PaceVerdict::fine;
}

}  // namespace vget
