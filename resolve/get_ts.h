// The ordered segment addresses of a media playlist.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vget {

// Most segments a job takes. A day of one-second segments is 86,400; a list far longer is one
// nobody meant, and would only take memory and disk.
inline constexpr std::size_t kMaxSegments = 500000;

// Most bytes the list may take in memory, each address counted with what the list keeps for
// it beside its bytes (kSegmentEntryOverhead: the string itself and its block's rounding). A
// job holds its list while it runs, and the list is made while the playlist (up to its own
// limit) is still held: together they stay under 300 MB. A day of one-second segments with
// addresses of 90 bytes comes to about 12 MB.
inline constexpr std::size_t kMaxSegmentListBytes = std::size_t{12} << 20;
inline constexpr std::size_t kSegmentEntryOverhead = 48;

// One address per segment entry of `content`, in playlist order: the entry itself when it
// contains the segment base's first four characters, else the base (`url` up to and including
// its last "/", through_last_slash) followed by the entry; an entry beginning with "/", or
// holding those characters without a scheme, is read against the base by RFC 3986
// (segment_address). The list may be empty. The base is
// the caller's to show, before the call: a failure here names it. With more than
// `max_segments` entries the scan stops at the first one past it and ResolveError
// (resolve/resolve_error.h) is thrown, naming the base, the count and the limit; else, with
// addresses that take more than `max_list_bytes` (counted as for kMaxSegmentListBytes),
// ResolveError naming the base and that limit.
std::vector<std::string> get_ts(const std::string& url, const std::string& content,
                                std::size_t max_segments = kMaxSegments,
                                std::size_t max_list_bytes = kMaxSegmentListBytes);

}  // namespace vget
