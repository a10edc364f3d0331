// Segment addresses from the entries of a media playlist.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vget {

// For each entry in order: the entry unchanged when it contains the first four characters of
// segment_base anywhere (for an https base, "http"), else segment_base followed by the entry.
std::vector<std::string> segment_addresses(std::string_view segment_base,
                                           const std::vector<std::string>& entries);

}  // namespace vget
