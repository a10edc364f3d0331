// Segment addresses from the entries of a media playlist.
#pragma once

#include <string>
#include <string_view>

namespace vget {

// The first four characters of the segment base (a character is never cut in two): what an
// entry that is an address of its own holds ("http" for an https base).
std::string_view segment_lead(std::string_view segment_base);

// How an entry becomes its address.
enum class EntryJoin {
  kWhole,      // the entry unchanged
  kAfterBase,  // the segment base followed by the entry
  kResolved,   // the entry read against the base as RFC 3986 reads it (resolve_address)
};

// An entry that contains `lead` (segment_lead of the base) anywhere is taken whole, any other
// follows the base. Two kinds of entry that rule can never make an address of are read by
// RFC 3986 instead, when the base is an absolute address: one beginning with "/" (a path on
// the base's host, or "//" and another host), and one that holds the lead without beginning
// with a scheme ("myhttpseg.ts" for an https base).
EntryJoin entry_join(std::string_view segment_base, std::string_view lead, std::string_view entry);

// One entry's address, as entry_join says.
std::string segment_address(std::string_view segment_base, std::string_view lead,
                            std::string_view entry);

}  // namespace vget
