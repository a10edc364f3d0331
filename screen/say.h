// The way app/ hands what happened to the screen: a message, written as one line in the
// user's language. Raw strings never come this way, so outside text cannot skip the escape.
#pragma once

#include <string>
#include <vector>

#include "common/message.h"

namespace vget {

// On standard output: the lines a user or a script reads as the job's record (the master
// playlist's address, the segment base, the list, the job's directory, the segment names).
void say_on_output(const Message& said);

// The segment list on standard output, as one line: "['a', 'b']" (see format_ts_list), a piece
// at a time, since it is as long as the list.
void say_list_on_output(const std::vector<std::string>& entries);

// On standard error: everything else (progress, the summary, failures).
void say(const Message& said);

// The prompt, on standard output, with no line break after it.
void ask(const Message& said);

}  // namespace vget
