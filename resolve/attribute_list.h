// The attribute list of a playlist tag: `NAME=value` pairs separated by commas, as after
// "#EXT-X-KEY:". A value is a quoted string, which may hold commas (and has no escapes), or a
// plain token up to the next comma. Everything is read as views into the tag's text: a value
// may be as long as the playlist.
#pragma once

#include <functional>
#include <string_view>

namespace vget {

struct AttributeValue {
  std::string_view text;  // a quoted string without its quotes
  bool quoted = false;
};

// Hands each attribute to `take` in order, then returns true; returns false, having stopped,
// at the first thing that is no attribute list: a pair without "=", a name that is not
// upper-case letters, digits and "-", a quoted string without its closing quote or with text
// after it, a value holding a quote, or an empty item (",," or a comma at the end). An empty
// list holds no attribute. A "\r" at the end of `list` is left out first (a CRLF line end), and
// blanks (spaces and tabs) before a name, after a value and at the end are passed over.
bool read_attribute_list(
    std::string_view list,
    const std::function<void(std::string_view name, AttributeValue value)>& take);

}  // namespace vget
