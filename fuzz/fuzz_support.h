// Shared by the fuzz targets: a property check that aborts (so libFuzzer keeps the input), a
// slow UTF-8 decoder written straight from the Unicode table, and input splitting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vget::fuzz {

[[noreturn]] inline void property_failed(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, property);
  std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The parts of `input` between occurrences of `separator` (one more part than separators).
inline std::vector<std::string_view> split(std::string_view input, char separator) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = input.find(separator, from);
    if (at == std::string_view::npos) {
      parts.push_back(input.substr(from));
      return parts;
    }
    parts.push_back(input.substr(from, at - from));
    from = at + 1;
  }
}

inline bool starts_at(std::string_view text, std::size_t at, std::string_view what) {
  return at <= text.size() && text.substr(at).substr(0, what.size()) == what;
}

// One code point decoded the slow way: the length comes from the lead byte's high bits, the
// value from the payload bits, and only then are overlong forms, surrogates and values above
// U+10FFFF refused. Returns the sequence's length, or nothing when the bytes at `at` do not
// start a well-formed sequence.
inline std::optional<std::size_t> reference_decode(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byte(at);
  std::size_t length;
  std::uint32_t value;
  std::uint32_t smallest;
  if ((lead & 0x80u) == 0) return 1;
  if ((lead & 0xe0u) == 0xc0u) {
    length = 2, value = lead & 0x1fu, smallest = 0x80;
  } else if ((lead & 0xf0u) == 0xe0u) {
    length = 3, value = lead & 0x0fu, smallest = 0x800;
  } else if ((lead & 0xf8u) == 0xf0u) {
    length = 4, value = lead & 0x07u, smallest = 0x10000;
  } else {
    return std::nullopt;  // a continuation byte, or F8..FF
  }
  if (bytes.size() - at < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned next = byte(at + k);
    if ((next & 0xc0u) != 0x80u) return std::nullopt;
    value = (value << 6) | (next & 0x3fu);
  }
  if (value < smallest) return std::nullopt;
  if (value >= 0xd800 && value <= 0xdfff) return std::nullopt;
  if (value > 0x10ffff) return std::nullopt;
  return length;
}

// Offset of the first byte where decoding fails, or nothing for valid UTF-8.
inline std::optional<std::size_t> reference_first_invalid(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::optional<std::size_t> length = reference_decode(bytes, at);
    if (!length) return at;
    at += *length;
  }
  return std::nullopt;
}

inline bool reference_valid(std::string_view bytes) { return !reference_first_invalid(bytes); }

// Length in bytes of the character at `at` of valid UTF-8 text.
inline std::size_t char_length(std::string_view text, std::size_t at) {
  return reference_decode(text, at).value_or(1);
}

// The code point count of valid UTF-8 text.
inline std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += char_length(text, at)) ++count;
  return count;
}

// The first `count` characters of valid UTF-8 text (all of it when shorter).
inline std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < count && at < text.size(); ++k) at += char_length(text, at);
  return text.substr(0, at);
}

}  // namespace vget::fuzz

// Checks one property of the code under test; a violation aborts with the property's text.
#define FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::vget::fuzz::property_failed(#condition, __FILE__, __LINE__))
