#include "app/input_line.h"

namespace vget {

std::optional<std::string> read_input_line(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool is_accepted_address(const std::string& line) { return line.starts_with("https"); }

}  // namespace vget
