#include "common/retry_after.h"

#include <curl/curl.h>

#include <limits>
#include <string>

#include "common/decimal.h"
#include "common/header_text.h"

namespace vget {

std::optional<std::int64_t> retry_after_seconds(std::string_view header_line, std::time_t now) {
  const std::optional<std::string_view> given = header_value(header_line, "retry-after");
  if (!given || given->empty()) return std::nullopt;
  const std::string_view value = *given;
  if (is_decimal(value)) {
    // Any number of digits: a huge delay is still a delay, held at the largest value.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t seconds = 0;
    for (const char c : value) {
      const int digit = c - '0';
      if (seconds > (kMax - digit) / 10) return kMax;
      seconds = seconds * 10 + digit;
    }
    return seconds;
  }
  // libcurl's date parser reads the HTTP date forms (and the obsolete ones a server may send).
  const std::time_t date = curl_getdate(std::string(value).c_str(), nullptr);
  if (date == -1) return std::nullopt;
  return date > now ? static_cast<std::int64_t>(date - now) : 0;
}

}  // namespace vget
