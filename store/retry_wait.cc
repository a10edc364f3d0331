#include "store/retry_wait.h"

#include <algorithm>

namespace vget {
namespace {

constexpr std::chrono::seconds kMaxAskedWait{30};
constexpr std::chrono::seconds kFirstWait{1};
constexpr std::chrono::seconds kMaxDoubledWait{8};

}  // namespace

bool is_busy_status(long status) { return status == 429 || status == 503; }

std::chrono::seconds own_busy_wait(std::chrono::seconds previous) {
  if (previous <= std::chrono::seconds{0}) return kFirstWait;
  return std::min(previous * 2, kMaxDoubledWait);
}

std::chrono::seconds retry_wait(long status, std::optional<std::int64_t> retry_after_seconds,
                                std::chrono::seconds own) {
  if (!is_busy_status(status)) return std::chrono::seconds{0};
  // "0" or a clock behind the server's would otherwise have the whole job ask again at once,
  // hundreds of times a second.
  if (!retry_after_seconds) return own;
  // Compared before converting: the server's number may be anything up to the largest.
  const std::chrono::seconds asked = *retry_after_seconds >= kMaxAskedWait.count()
                                         ? kMaxAskedWait
                                         : std::chrono::seconds{*retry_after_seconds};
  return std::max(own, asked);
}

}  // namespace vget
