// Strict UTF-8: every body used as text must be valid, whatever the response declares. The one
// table of well-formed sequences, which the screen's escape reads too.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/message.h"

namespace vget {

// The length in bytes of the well-formed UTF-8 character `rest` begins with (no overlong form,
// no surrogate, nothing beyond U+10FFFF), or 0 when it begins with none or is empty.
std::size_t utf8_character_length(std::string_view rest);

// The length in bytes of the character `text` starts with when it is one that acts on a
// terminal (C0, DEL, C1, a bidirectional override or isolate), else 0. The screen escapes such
// characters; a file name made from outside text leaves them out.
std::size_t acting_character_length(std::string_view text);

// Offset of the first byte that starts an invalid sequence (overlong form, surrogate, code
// point above U+10FFFF, stray continuation byte, truncated sequence), or nothing when valid.
std::optional<std::size_t> find_invalid_utf8(std::string_view bytes);

class Utf8Error : public Failure {
 public:
  using Failure::Failure;
};

// Returns the bytes unchanged when they are valid UTF-8; otherwise throws Utf8Error saying
// "<source>: invalid UTF-8 at byte offset N".
std::string require_utf8(std::string bytes, std::string_view source);

}  // namespace vget
