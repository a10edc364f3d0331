#pragma once

#include <istream>
#include <optional>
#include <string>

namespace vget {

// One line without its terminator ("\n", or "\r\n" as a Windows console sends it); nothing
// else is trimmed. Nothing at end of input.
std::optional<std::string> read_input_line(std::istream& in);

// The same for the first line of the input: a UTF-8 byte-order mark before it (as a batch file
// or a PowerShell pipe may send) is dropped too.
std::optional<std::string> read_first_input_line(std::istream& in);

// The typed address is taken only when it begins with "https", case included.
bool is_accepted_address(const std::string& line);

}  // namespace vget
