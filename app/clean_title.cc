#include "app/clean_title.h"

#include "common/utf8.h"

namespace vget {

std::string clean_title(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  while (!title.empty()) {
    // What the screen would escape has no place in a file name either: a control character
    // or an override that shows the name's end turned around (a disguised ".exe").
    if (const std::size_t acting = acting_character_length(title)) {
      title.remove_prefix(acting);
      continue;
    }
    const char c = title.front();
    title.remove_prefix(1);
    if (c != '&' && c != ';' && c != ',' && c != '/' && c != '\\') out.push_back(c);
  }
  return out;
}

}  // namespace vget
