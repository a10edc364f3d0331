#include "store/segment_order.h"

#include <algorithm>

#include "common/console.h"

namespace vget {
namespace {

constexpr std::size_t kSuffixLength = 3;

// Numbers as digit strings without leading zeros: a shorter one is smaller, and among equal
// lengths the digits decide.
bool number_less(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

std::optional<std::string_view> segment_number(std::string_view name) {
  if (name.size() <= kSuffixLength) return std::nullopt;
  std::string_view digits = name.substr(0, name.size() - kSuffixLength);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

std::vector<std::string> order_segment_names(std::vector<std::string> names) {
  for (const std::string& name : names) {
    if (!segment_number(name)) {
      throw SegmentNameError("not a segment file name (a whole number and three characters): \"" +
                             one_line(name) + "\"");
    }
  }
  std::sort(names.begin(), names.end());
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return number_less(*segment_number(a), *segment_number(b));
  });
  return names;
}

}  // namespace vget
