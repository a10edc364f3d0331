/*
 * Hands the bytes to stdio without conversion, and asks the stream's descriptor whether it is a
 * terminal.
 */
#include <unistd.h>

#include "common/console_device.h"

namespace vget {

void write_console_bytes(std::FILE* stream, std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

}  // namespace vget
