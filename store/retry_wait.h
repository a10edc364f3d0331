// How long a segment's next attempt waits after a failed one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vget {

// 429 and 503: the server says it is busy, and asking again at once only adds to the load.
bool is_busy_status(long status);

// The job's own wait after a busy answer, whatever the server asked: 1 s after none (`previous`
// zero), else `previous` doubled, at most 8 s. `previous` is the own wait after the previous
// busy answer.
std::chrono::seconds own_busy_wait(std::chrono::seconds previous);

// After a busy answer: the job's own wait `own`, or the Retry-After it gave when that is longer,
// at most 30 s. A Retry-After can only lengthen the wait: 0, a date already past or none at all
// (a value that is neither a number nor a date) leaves `own`. After any other failure: no wait.
std::chrono::seconds retry_wait(long status, std::optional<std::int64_t> retry_after_seconds,
                                std::chrono::seconds own);

}  // namespace vget
