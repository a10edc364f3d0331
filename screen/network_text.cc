#include "screen/network_text.h"

#include <algorithm>

namespace vget {
namespace {

constexpr char kHex[] = "0123456789abcdef";

unsigned byte_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// The length of the well-formed UTF-8 character that `rest` begins with (no overlong forms, no
// surrogates, nothing beyond U+10FFFF), or 0 when it begins with none.
std::size_t character_length(std::string_view rest) {
  const unsigned lead = byte_at(rest, 0);
  if (lead < 0x80) return 1;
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

void append_hex_escape(std::string& out, char kind, unsigned value, int digits) {
  out.push_back('\\');
  out.push_back(kind);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out.push_back(kHex[(value >> shift) & 0xf]);
}

// Appends the first character of `rest` as it is shown and returns how many bytes it took.
std::size_t append_first_escaped(std::string& out, std::string_view rest, std::string_view also) {
  const unsigned lead = byte_at(rest, 0);
  const std::size_t length = character_length(rest);
  if (length == 0) {
    append_hex_escape(out, 'x', lead, 2);
    return 1;
  }
  if (length == 1) {
    if (lead == '\n') {
      out += "\\n";
    } else if (lead == '\r') {
      out += "\\r";
    } else if (lead == '\t') {
      out += "\\t";
    } else if (lead < 0x20 || lead == 0x7f) {
      append_hex_escape(out, 'x', lead, 2);
    } else {
      if (also.find(rest[0]) != std::string_view::npos) out.push_back('\\');
      out.push_back(rest[0]);
    }
    return 1;
  }
  const unsigned second = byte_at(rest, 1);
  if (acting_character_length(rest) == 2) {
    append_hex_escape(out, 'x', second, 2);
    return 2;
  }
  if (acting_character_length(rest) == 3) {
    const unsigned third = byte_at(rest, 2);
    append_hex_escape(out, 'u', ((lead & 0x0f) << 12) | ((second & 0x3f) << 6) | (third & 0x3f),
                      4);
    return 3;
  }
  out.append(rest.substr(0, length));
  return length;
}

// Characters, not bytes: what a piece of shown text takes on the line (a UTF-8 continuation
// byte adds none).
std::size_t characters_in(std::string_view shown_text) {
  return static_cast<std::size_t>(std::count_if(shown_text.begin(), shown_text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  }));
}

}  // namespace

void append_escaped(std::string& out, std::string_view text, std::string_view also) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Printable ASCII, nearly all of an address, goes over a run at a time.
    std::size_t end = i;
    while (end < text.size() && byte_at(text, end) >= 0x20 && byte_at(text, end) < 0x7f &&
           also.find(text[end]) == std::string_view::npos) {
      ++end;
    }
    out.append(text.substr(i, end - i));
    i = end;
    if (i < text.size()) i += append_first_escaped(out, text.substr(i), also);
  }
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

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::string shown(std::string_view text) { return shown(text, kShownCharacters); }

std::string shown(std::string_view text, std::size_t limit) {
  std::string out;
  std::string piece;
  std::size_t characters = 0;
  // Only as far as is shown: the rest of a 50 MB text is never looked at.
  for (std::size_t i = 0; i < text.size();) {
    piece.clear();
    const std::size_t taken = append_first_escaped(piece, text.substr(i), {});
    characters += characters_in(piece);
    if (characters > limit) return out + "…";
    out += piece;
    i += taken;
  }
  return out;
}

}  // namespace vget
