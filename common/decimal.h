// Whole numbers as they appear in names and headers: ASCII digits only, never a sign, a blank
// or a locale's digits.
#pragma once

#include <algorithm>
#include <string_view>

namespace vget {

// Whether `text` is one or more of the digits 0-9 and nothing else.
inline bool is_decimal(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace vget
