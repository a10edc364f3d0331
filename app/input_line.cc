/*
 * Reads lines off a stream, the first-line reader adding one step to the general one, and checks
 * an address by its prefix.
 */
#include "app/input_line.h"

#include <string_view>

namespace vget {

std::optional<std::string> read_input_line(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // At most one goes: "a\r\r\n" gives "a\r".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> read_first_input_line(std::istream& in) {
  std::optional<std::string> line = read_input_line(in);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (line && line->starts_with(kByteOrderMark)) line->erase(0, kByteOrderMark.size());
  return line;
}

bool is_accepted_address(const std::string& line) { return line.starts_with("https"); }

}  // namespace vget
