#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vget {

// The segment list on one line: ['a', 'b'], an entry in double quotes when it holds a single
// quote and no double quote; backslash and the chosen quote get a backslash before them, and
// each entry is escaped as any outside text is on screen (screen/network_text.h), so an entry
// with a line feed cannot break the line nor one with an escape sequence reach the terminal.
std::string format_ts_list(const std::vector<std::string>& ts_list);

// The same text handed to `put` a piece at a time, each piece whole entries (about 64 KiB, or
// one longer entry), so that a long list is never held whole.
void format_ts_list(const std::vector<std::string>& ts_list,
                    const std::function<void(std::string_view)>& put);

}  // namespace vget
