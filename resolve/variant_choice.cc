/*
 * Picks an entry by plain substring search and returns a reference into the caller's vector, so
 * the result is valid only as long as that vector's elements stay in place.
 */
#include "resolve/variant_choice.h"

#include <stdexcept>

namespace vget {

const std::string& choose_variant(const std::vector<std::string>& entries) {
  if (entries.empty()) throw std::invalid_argument("choose_variant: no variant entries");
  for (const std::string& entry : entries) {
    if (is_preferred_variant(entry)) return entry;
  }
  return entries.front();
}

bool is_preferred_variant(std::string_view entry) {
  return entry.find("720p") != std::string_view::npos ||
         entry.find("1080p") != std::string_view::npos;
}

}  // namespace vget
