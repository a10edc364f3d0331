// Text as one line of printable ASCII, for test names and failure messages: every byte outside
// printable ASCII (control characters, UTF-8) becomes \xNN.
#pragma once

#include <string>
#include <string_view>

namespace vget::testing {

inline std::string ascii_escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char b : text) {
    if (b >= 0x20 && b < 0x7f) {
      out += static_cast<char>(b);
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace vget::testing
