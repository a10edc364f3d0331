#include "app/clean_title.h"

namespace vget {

std::string clean_title(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for (char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    const bool control = byte < 0x20 || byte == 0x7f;
    if (!control && c != '&' && c != ';' && c != ',' && c != '/' && c != '\\') out.push_back(c);
  }
  return out;
}

}  // namespace vget
