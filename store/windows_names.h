// The file names Windows will not store as given. Kept apart from the platform so the rules are
// tested everywhere; only the Windows build applies them.
#pragma once

#include <optional>
#include <string_view>

#include "common/message.h"

namespace vget {

// Why Windows would refuse the file name (one path component, UTF-8), or write it somewhere
// else or under another name: a character it does not allow, a reserved device name (with or
// without an extension), or a final dot or blank. No value when the name is stored as given.
std::optional<Message> windows_name_problem(std::string_view name);

}  // namespace vget
