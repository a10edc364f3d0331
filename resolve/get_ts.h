// The ordered segment addresses of a media playlist.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vget {

// Most segments a job takes. A day of one-second segments is 86,400; a list far longer is one
// nobody meant, and would only take memory and disk.
inline constexpr std::size_t kMaxSegments = 500000;

// Prints the segment base (`url` up to and including its last "/") on its own line, then
// returns one address per segment entry of `content`, in playlist order: the entry itself when
// it contains the base's first four characters, else the base followed by the entry. The list
// may be empty. With more than `max_segments` entries the scan stops at the first one past it
// and ResolveError (resolve/resolve_error.h) is thrown, naming the count and the limit.
std::vector<std::string> get_ts(const std::string& url, const std::string& content,
                                std::size_t max_segments = kMaxSegments);

}  // namespace vget
