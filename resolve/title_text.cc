/*
 * Replaces blanks in a copy, bytewise: multi-byte UTF-8 characters never contain 0x20.
 */
#include "resolve/title_text.h"

namespace vget {

std::string title_from_raw(std::string_view raw_title) {
  std::string title(raw_title);
  for (char& c : title) {
    if (c == ' ') c = '_';
  }
  return title;
}

}  // namespace vget
