#pragma once

#include <string>

namespace vget {

// The job's name: whole seconds since the Unix epoch, in decimal. The name is taken by making
// its segment directory ("m3u8/" + name + "/", and "m3u8/" first if absent); when that
// directory exists already (an earlier job in the same second, or another instance of the
// program in the same directory), it waits for the next second, so two jobs never share a
// segment directory and the name stays the current time. Throws std::runtime_error when the
// directory cannot be made.
std::string make_outputdir();

}  // namespace vget
