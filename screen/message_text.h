// A message's words for a person: its text in the language asked for, each part filled in, and
// every outside part through the one escape-and-cut (screen/network_text.h).
#pragma once

#include <string>

#include "common/message.h"
#include "screen/language.h"

namespace vget {

std::string message_text(const Message& said, Language language);

// In the user's language.
std::string message_text(const Message& said);

}  // namespace vget
