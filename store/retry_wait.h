// How long a segment's next attempt waits after a failed one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vget {

// 429 and 503: the server says it is busy, and asking again at once only adds to the load.
bool is_busy_status(long status);

// After a busy answer: the Retry-After it gave, at most 30 s; without one, the previous busy
// wait doubled (1 s when there was none or it was zero), at most 8 s. After any other failure:
// no wait. `previous` is the wait after this segment's previous busy answer, zero before it.
std::chrono::seconds retry_wait(long status, std::optional<std::int64_t> retry_after_seconds,
                                std::chrono::seconds previous);

}  // namespace vget
