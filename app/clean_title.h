#pragma once

#include <string>
#include <string_view>

namespace vget {

// The title as a file name inside "mp4/": every "&", ";", ",", "/", backslash and NUL removed.
// A NUL would cut the path short and write a different file than the one named.
std::string clean_title(std::string_view title);

}  // namespace vget
