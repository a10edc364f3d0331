// Text from outside the program (an address, a title, a server's or the system's words) on its
// way to the screen. A page may hold anything, so nothing of it reaches the terminal as it came:
// control characters (C0, DEL and C1) become \n, \r, \t or \xNN, the bidirectional overrides
// and isolates (U+202A..U+202E, U+2066..U+2069) \u202a and so on, and each byte that is not
// part of a UTF-8 character \xNN. Such text can then neither move the cursor, retitle or clear
// the terminal, nor turn the rest of a line around on screen. A backslash stays as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vget {

// The most characters of one piece of outside text shown inside a message: a 100 KB title
// or a 50 MB playlist entry would otherwise make a line nobody can read.
inline constexpr std::size_t kShownCharacters = 200;

// For a part of a message: escaped, and when that is longer than kShownCharacters characters
// (an escape counts as the characters it is written with), its first ones, whole characters
// and escapes, followed by "…".
std::string shown(std::string_view text);
// The same with a limit of its own, for a piece that must stay shorter (a body's first bytes).
std::string shown(std::string_view text, std::size_t characters);

// For a line that is the value itself, given whole (an address the user may copy): escaped.
std::string escaped(std::string_view text);

// Appends `text` escaped to `out`, each ASCII character of `also` with a backslash before it.
void append_escaped(std::string& out, std::string_view text, std::string_view also = {});

}  // namespace vget
