/*
 * Words each message with message_text() and passes the line to the console function for its
 * stream; the list skips that step and is formatted straight into the output.
 */
#include "screen/say.h"

#include "screen/console.h"
#include "screen/message_text.h"
#include "screen/ts_list_format.h"

namespace vget {

void say_on_output(const Message& said) { print_line(message_text(said)); }

void say_list_on_output(const std::vector<std::string>& entries) {
  // The entries are captured by reference, not copied.
  print_line_in_pieces([&entries](const auto& put) { format_ts_list(entries, put); });
}

void say(const Message& said) { print_error_line(message_text(said)); }

void ask(const Message& said) { print_prompt(message_text(said)); }

}  // namespace vget
