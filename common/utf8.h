// Strict UTF-8: every body used as text must be valid, whatever the response declares.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vget {

// Offset of the first byte that starts an invalid sequence (overlong form, surrogate, code
// point above U+10FFFF, stray continuation byte, truncated sequence), or nothing when valid.
std::optional<std::size_t> find_invalid_utf8(std::string_view bytes);

class Utf8Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns the bytes unchanged when they are valid UTF-8; otherwise throws Utf8Error with the
// message "<source>: invalid UTF-8 at byte offset N".
std::string require_utf8(std::string bytes, std::string_view source);

}  // namespace vget
