#pragma once

#include <string>
#include <vector>

namespace vget {

// The segment list on one line: ['a', 'b'], an entry in double quotes when it holds a single
// quote and no double quote; backslash, the chosen quote and control characters are escaped
// (\\ \' \n \r \t \xNN) so an entry with a line feed cannot break the line.
std::string format_ts_list(const std::vector<std::string>& ts_list);

}  // namespace vget
