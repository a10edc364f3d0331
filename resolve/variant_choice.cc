#include "resolve/variant_choice.h"

#include <stdexcept>

namespace vget {

const std::string& choose_variant(const std::vector<std::string>& entries) {
  if (entries.empty()) throw std::invalid_argument("choose_variant: no variant entries");
  for (const std::string& entry : entries) {
    if (entry.find("720p") != std::string::npos) return entry;
    if (entry.find("1080p") != std::string::npos) return entry;
  }
  return entries.front();
}

}  // namespace vget
