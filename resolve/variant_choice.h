// Which variant of the master playlist a job downloads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vget {

// The first entry, in document order, that contains "720p" or "1080p" (an earlier "1080p"
// entry wins over a later "720p" one); the first entry when none does. entries must not be
// empty (std::invalid_argument).
const std::string& choose_variant(const std::vector<std::string>& entries);

// Whether an entry is one choose_variant takes over the first ("720p" or "1080p" in it).
bool is_preferred_variant(std::string_view entry);

}  // namespace vget
