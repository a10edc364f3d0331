/*
 * Turns segment counts into the title's words and wraps titles and percentages in escape
 * sequences; it builds strings and writes none of them out.
 */
#include "screen/window_progress_text.h"

#include "screen/message_text.h"

namespace vget {

unsigned stored_percent(std::size_t stored, std::size_t total) {
  // Also keeps zero out of the division below.
  if (total == 0 || stored >= total) return 100;
  // stored < total, so this never overflows for any list the program can hold.
  return static_cast<unsigned>(static_cast<unsigned long long>(stored) * 100 / total);
}

std::string window_title_text(std::size_t stored, std::size_t total, Language language) {
  return message_text(message(TextId::window_title, {number(stored), number(total),
                                                     number(stored_percent(stored, total))}),
                      language);
}

std::string set_title_sequence(std::string_view title) {
  std::string bytes = "\x1b]2;";
  bytes.append(title);
  bytes.push_back('\x07');
  return bytes;
}

std::string taskbar_progress_sequence(unsigned percent, bool segments_failed) {
  return std::string("\x1b]9;4;") + (segments_failed ? "2;" : "1;") +
         std::to_string(percent > 100 ? 100 : percent) + "\x07";
}

}  // namespace vget
