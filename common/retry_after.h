// The Retry-After response header: how long a busy server asks the client to wait.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace vget {

// From one header line as it arrived ("Retry-After: 120\r\n"): the seconds to wait from `now`,
// given as a number or as an HTTP date (a date already past gives 0). No value for any other
// header, or a value that is neither. The name is matched in any case.
std::optional<std::int64_t> retry_after_seconds(std::string_view header_line, std::time_t now);

}  // namespace vget
