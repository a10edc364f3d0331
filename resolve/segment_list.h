// Segment addresses from the entries of a media playlist.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vget {

// The first four characters of the segment base (a character is never cut in two): what an
// entry that is an address of its own holds ("http" for an https base).
std::string_view segment_lead(std::string_view segment_base);

// Whether an entry is an address of its own: it contains `lead` (segment_lead of the base)
// anywhere. Else its address is the base followed by the entry.
bool entry_is_address(std::string_view lead, std::string_view entry);

// One entry's address: the entry unchanged when it contains `lead` (segment_lead of the base)
// anywhere, else segment_base followed by the entry.
std::string segment_address(std::string_view segment_base, std::string_view lead,
                            std::string_view entry);

// segment_address for each entry, in order.
std::vector<std::string> segment_addresses(std::string_view segment_base,
                                           const std::vector<std::string>& entries);

}  // namespace vget
