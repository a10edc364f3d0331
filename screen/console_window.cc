/*
 * A single condition over the ending and the console facts; it asks the platform nothing itself.
 */
#include "screen/console_window.h"

namespace vget {

bool hold_window_after(ProgramEnd end, const ConsoleFacts& console) {
  return end == ProgramEnd::failure && console.input_is_console && console.error_is_console &&
         console.console_processes == 1;
}

}  // namespace vget
