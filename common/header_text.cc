/*
 * Matches and trims header text without copying: the views returned point into the caller's line
 * and must not outlive it. Comparisons work byte by byte, with no locale.
 */
#include "common/header_text.h"

#include <algorithm>

namespace vget {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

std::optional<std::string_view> header_value(std::string_view line, std::string_view name) {
  // The size test must come first to keep line[name.size()] in range; it also turns away a bare
  // name without a colon.
  if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
  if (!equals_ignoring_case(line.substr(0, name.size()), name)) return std::nullopt;
  return trimmed(line.substr(name.size() + 1));
}

}  // namespace vget
