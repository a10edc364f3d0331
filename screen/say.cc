#include "screen/say.h"

#include "screen/console.h"
#include "screen/message_text.h"

namespace vget {

void say_on_output(const Message& said) { print_line(message_text(said)); }

void say(const Message& said) { print_error_line(message_text(said)); }

void ask(const Message& said) { print_prompt(message_text(said)); }

}  // namespace vget
