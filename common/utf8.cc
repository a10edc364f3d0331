#include "common/utf8.h"

#include <cstdint>
#include <cstring>

#include "screen/network_text.h"

namespace vget {

std::optional<std::size_t> find_invalid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Pages are mostly ASCII: skip eight bytes at a time while no high bit is set.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Ranges of the second byte follow the table of well-formed sequences, which rules out
    // overlong forms, surrogates and code points above U+10FFFF in one place.
    std::size_t length;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead == 0xe0) {
      length = 3, low = 0xa0;
    } else if (lead == 0xed) {
      length = 3, high = 0x9f;
    } else if (lead >= 0xe1 && lead <= 0xef) {
      length = 3;
    } else if (lead == 0xf0) {
      length = 4, low = 0x90;
    } else if (lead >= 0xf1 && lead <= 0xf3) {
      length = 4;
    } else if (lead == 0xf4) {
      length = 4, high = 0x8f;
    } else {
      return i;  // a continuation byte out of place, C0, C1 or F5..FF
    }
    if (i + 1 >= n || p[i + 1] < low || p[i + 1] > high) return i;
    for (std::size_t k = 2; k < length; ++k) {
      if (i + k >= n || (p[i + k] & 0xc0) != 0x80) return i;
    }
    i += length;
  }
  return std::nullopt;
}

std::string require_utf8(std::string bytes, std::string_view source) {
  if (auto offset = find_invalid_utf8(bytes)) {
    throw Utf8Error(shown(source) + ": invalid UTF-8 at byte offset " + std::to_string(*offset));
  }
  return bytes;
}

}  // namespace vget
