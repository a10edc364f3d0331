// A limit in bytes as a failure names it.
#pragma once

#include <cstddef>

#include "common/message.h"

namespace vget {

// In MiB when it is a whole number of them (the program's own limits are), else in bytes.
MessagePart byte_size(std::size_t bytes);

}  // namespace vget
