#include "common/retry_after.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

#include "common/decimal.h"

namespace vget {
namespace {

constexpr std::string_view kName = "retry-after:";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool has_name(std::string_view line) {
  if (line.size() < kName.size()) return false;
  return std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

std::optional<std::int64_t> retry_after_seconds(std::string_view header_line, std::time_t now) {
  if (!has_name(header_line)) return std::nullopt;
  const std::string_view value = trimmed(header_line.substr(kName.size()));
  if (value.empty()) return std::nullopt;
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
