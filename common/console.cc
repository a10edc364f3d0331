#include "common/console.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "common/console_device.h"

namespace vget {
namespace {

// One lock for both streams: a diagnostic never lands inside a half-written line either.
std::mutex console_mutex;

void write_line(std::FILE* stream, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  std::lock_guard<std::mutex> lock(console_mutex);
  write_console_bytes(stream, line);
}

}  // namespace

void print_line(std::string_view text) { write_line(stdout, text); }

void print_error_line(std::string_view text) { write_line(stderr, text); }

void print_prompt(std::string_view text) {
  std::lock_guard<std::mutex> lock(console_mutex);
  write_console_bytes(stdout, text);
}

bool append_control_escape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (byte == '\n') {
    out += "\\n";
  } else if (byte == '\r') {
    out += "\\r";
  } else if (byte == '\t') {
    out += "\\t";
  } else if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte <= 0x9f)) {
    out += "\\x";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xf]);
  } else {
    return false;
  }
  return true;
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 are parts of multi-byte characters here, kept as they are.
    if (byte >= 0x80 || !append_control_escape(out, byte)) out.push_back(c);
  }
  return out;
}

}  // namespace vget
