#include "screen/network_text.h"

#include <algorithm>

#include "common/utf8.h"

namespace vget {
namespace {

constexpr char kHex[] = "0123456789abcdef";

unsigned byte_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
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
  const std::size_t length = utf8_character_length(rest);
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
