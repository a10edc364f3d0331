// The way app/ hands what happened to the screen: a message, written as one line in the
// user's language. Raw strings never come this way, so outside text cannot skip the escape.
#pragma once

#include "common/message.h"

namespace vget {

// On standard output: the lines a user or a script reads as the job's record (the master
// playlist's address, the segment base, the list, the job's directory, the segment names).
void say_on_output(const Message& said);

// On standard error: everything else (progress, the summary, failures).
void say(const Message& said);

// The prompt, on standard output, with no line break after it.
void ask(const Message& said);

}  // namespace vget
