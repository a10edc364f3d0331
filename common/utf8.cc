#include "common/utf8.h"

#include <cstdint>
#include <cstring>

namespace vget {
namespace {

unsigned byte_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

}  // namespace

std::size_t utf8_character_length(std::string_view rest) {
  if (rest.empty()) return 0;
  const unsigned lead = byte_at(rest, 0);
  if (lead < 0x80) return 1;
  // The second byte's range follows the table of well-formed sequences, which rules out
  // overlong forms, surrogates and code points above U+10FFFF in one place.
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xbf;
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
    return 0;  // a continuation byte out of place, C0 or C1 as a byte, or F5..FF
  }
  if (rest.size() < length || byte_at(rest, 1) < low || byte_at(rest, 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte_at(rest, k) & 0xc0) != 0x80) return 0;
  }
  return length;
}

std::size_t acting_character_length(std::string_view text) {
  if (text.empty()) return 0;
  const unsigned lead = byte_at(text, 0);
  if (lead < 0x20 || lead == 0x7f) return 1;
  if (text.size() < 2) return 0;
  const unsigned second = byte_at(text, 1);
  // U+0080..U+009F, the C1 controls: a terminal may take them for ESC and a letter.
  if (lead == 0xc2 && second >= 0x80 && second <= 0x9f) return 2;
  if (lead != 0xe2 || text.size() < 3) return 0;
  const unsigned third = byte_at(text, 2);
  // U+202A..U+202E and U+2066..U+2069 reorder what follows them on the line.
  if ((second == 0x80 && third >= 0xaa && third <= 0xae) ||
      (second == 0x81 && third >= 0xa6 && third <= 0xa9)) {
    return 3;
  }
  return 0;
}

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
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8_character_length(bytes.substr(i));
    if (length == 0) return i;
    i += length;
  }
  return std::nullopt;
}

std::string require_utf8(std::string bytes, std::string_view source) {
  if (auto offset = find_invalid_utf8(bytes)) {
    throw Utf8Error(message(TextId::invalid_utf8, {outside(source), number(*offset)}));
  }
  return bytes;
}

}  // namespace vget
