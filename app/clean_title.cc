#include "app/clean_title.h"

namespace vget {

std::string clean_title(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for (char c : title) {
    if (c != '&' && c != ';' && c != ',' && c != '/' && c != '\\' && c != '\0') out.push_back(c);
  }
  return out;
}

}  // namespace vget
