// Reference resolution of RFC 3986 (section 5.2): where an address written in a playlist
// leads, read from the address of the playlist it is written in.
#pragma once

#include <string>
#include <string_view>

namespace vget {

// Whether `text` begins with a scheme and its ":" (a letter, then letters, digits, "+", "-"
// or "."): an address of its own, whatever it is written against.
bool begins_with_scheme(std::string_view text);

// The address `reference` names when written in the document at `base`: an absolute
// reference as it is (its dot segments removed), "//host/..." with the base's scheme,
// "/path" on the base's host, and a relative path merged with the base's path, "." and ".."
// taken away; the reference's query and fragment are kept whole. `base` should be absolute;
// one without a scheme is taken as a path.
std::string resolve_address(std::string_view base, std::string_view reference);

}  // namespace vget
