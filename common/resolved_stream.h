#pragma once

#include <string>

namespace vget {

// What a watch page resolves to.
struct ResolvedStream {
  std::string title;    // page title, every blank turned into "_"
  std::string url;      // address of the master playlist's first variant entry
  std::string playlist_address;  // the chosen variant's: where `content` came from, and what
                                 // its key and map addresses are relative to
  std::string content;  // text of the chosen variant's media playlist, LF line ends, tag
                        // lines without blanks at their end
};

}  // namespace vget
