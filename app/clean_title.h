#pragma once

#include <string>
#include <string_view>

namespace vget {

// The title as a file name inside "mp4/": every "&", ";", ",", "/", backslash, C0 control
// character (NUL to U+001F) and DEL removed. A NUL would cut the path short and write a
// different file than the one named; the other controls would play on the terminal of whoever
// lists "mp4/", and Windows refuses them in a name only when the output is created, after the
// whole download.
std::string clean_title(std::string_view title);

}  // namespace vget
