// Reading a server's header text: the blanks around a value and between a list's items, and
// names that match whatever their ASCII case, as HTTP has them. One set of blanks and one
// comparison for every reader of header text (and of the proxy settings, which are alike).
#pragma once

#include <optional>
#include <string_view>

namespace vget {

// Space and tab, and the CR and LF that end a header line as libcurl hands it over.
bool is_blank(char c);

// `text` without its blanks at either end.
std::string_view trimmed(std::string_view text);

// 'A'..'Z' to 'a'..'z'; every other byte as it is (no locale: a name is ASCII).
char ascii_lower(char c);

bool equals_ignoring_case(std::string_view a, std::string_view b);

// The value of a header line, trimmed, when the line is the header `name` (in any case);
// nothing when it is another header.
std::optional<std::string_view> header_value(std::string_view line, std::string_view name);

}  // namespace vget
