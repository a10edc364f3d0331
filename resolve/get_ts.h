// The ordered segment addresses of a media playlist.
#pragma once

#include <string>
#include <vector>

namespace vget {

// Prints the segment base (`url` up to and including its last "/") on its own line, then
// returns one address per segment entry of `content`, in playlist order: the entry itself when
// it contains the base's first four characters, else the base followed by the entry. Never
// fails; the list may be empty.
std::vector<std::string> get_ts(const std::string& url, const std::string& content);

}  // namespace vget
