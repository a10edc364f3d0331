#pragma once

#include <string>

namespace vget {

// The job's name: whole seconds since the Unix epoch, in decimal. When the segment directory
// for that name already exists (an earlier job in the same second), it waits for the next
// second, so two jobs never share a segment directory and the name stays the current time.
std::string make_outputdir();

}  // namespace vget
