/*
 * Sends console bytes unchanged through stdio and answers the terminal questions from the stream's
 * file descriptor.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "screen/console_device.h"

namespace vget {

void write_console_bytes(std::FILE* stream, std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  // A prompt has no line feed, so a line-buffered stream could hold it back without this.
  std::fflush(stream);
}

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

std::size_t terminal_columns(std::FILE* stream) {
  winsize size = {};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool enable_terminal_sequences(std::FILE*) { return true; }

// enable_terminal_sequences changes no mode here, so there is none to give back.
void restore_terminal_modes() {}

}  // namespace vget
