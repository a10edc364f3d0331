#include "resolve/attribute_list.h"

#include <algorithm>

namespace vget {
namespace {

bool is_name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The first position at or after `at` that holds no blank.
std::size_t past_blanks(std::string_view list, std::size_t at) {
  while (at < list.size() && is_blank(list[at])) ++at;
  return at;
}

}  // namespace

bool read_attribute_list(
    std::string_view list,
    const std::function<void(std::string_view name, AttributeValue value)>& take) {
  if (!list.empty() && list.back() == '\r') list.remove_suffix(1);
  // Players let blanks stand around the commas and at the line's ends, and servers send them.
  while (!list.empty() && is_blank(list.back())) list.remove_suffix(1);
  std::size_t at = past_blanks(list, 0);
  while (at < list.size()) {
    const std::size_t equals = list.find('=', at);
    if (equals == std::string_view::npos) return false;
    const std::string_view name = list.substr(at, equals - at);
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_character)) return false;
    std::size_t end = 0;  // one past the value
    AttributeValue value;
    if (equals + 1 < list.size() && list[equals + 1] == '"') {
      const std::size_t close = list.find('"', equals + 2);
      if (close == std::string_view::npos) return false;
      value = {list.substr(equals + 2, close - equals - 2), true};
      end = past_blanks(list, close + 1);
    } else {
      end = std::min(list.find(',', equals + 1), list.size());
      value = {list.substr(equals + 1, end - equals - 1), false};
      while (!value.text.empty() && is_blank(value.text.back())) value.text.remove_suffix(1);
      if (value.text.find('"') != std::string_view::npos) return false;
    }
    if (end < list.size() && list[end] != ',') return false;
    take(name, value);
    if (end == list.size()) return true;
    at = past_blanks(list, end + 1);
    // A comma ends an item only when another follows it.
    if (at == list.size() || list[at] == ',') return false;
  }
  return true;
}

}  // namespace vget
