#include "store/segment_order.h"

#include <algorithm>

#include "common/decimal.h"
#include "common/utf8.h"

namespace vget {
namespace {

constexpr std::size_t kSuffixLength = 3;

// The name without its last three characters, or nothing when it has no more than three.
// Names are UTF-8, so a character is a code point ("7.t\u00e9" keeps "7"); a name that is not
// valid UTF-8 has no code points to count, and loses three bytes.
std::optional<std::string_view> without_suffix(std::string_view name) {
  std::size_t cut = name.size();
  const bool by_code_point = !find_invalid_utf8(name);
  for (std::size_t dropped = 0; dropped < kSuffixLength; ++dropped) {
    if (cut == 0) return std::nullopt;
    --cut;
    while (by_code_point && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) {
      --cut;
    }
  }
  if (cut == 0) return std::nullopt;
  return name.substr(0, cut);
}

}  // namespace

std::optional<std::string_view> segment_number(std::string_view name) {
  const std::optional<std::string_view> front = without_suffix(name);
  if (!front) return std::nullopt;
  const std::string_view digits = *front;
  if (!is_decimal(digits)) return std::nullopt;
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// Numbers as digit strings without leading zeros: a shorter one is smaller, and among equal
// lengths the digits decide.
bool segment_number_less(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::vector<std::string> order_segment_names(std::vector<std::string> names) {
  for (const std::string& name : names) {
    if (!segment_number(name)) {
      throw SegmentNameError(message(TextId::not_segment_file_name, {outside(name)}));
    }
  }
  std::sort(names.begin(), names.end());
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return segment_number_less(*segment_number(a), *segment_number(b));
  });
  return names;
}

}  // namespace vget
