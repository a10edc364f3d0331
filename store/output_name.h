// The platform's own limits on an output file's name, checked before the file is created.
#pragma once

#include <string>

namespace vget {

// Throws a Failure naming the path when the platform would refuse the
// file name, or would silently write to a device or to another name instead.
void check_output_name(const std::string& path);

}  // namespace vget
