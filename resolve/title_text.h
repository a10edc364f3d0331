// The title a job is saved under, as taken from the page.
#pragma once

#include <string>
#include <string_view>

namespace vget {

// The raw title with every blank (U+0020) turned into "_"; tabs, other white space, markup
// and character entities stay as they are.
std::string title_from_raw(std::string_view raw_title);

}  // namespace vget
