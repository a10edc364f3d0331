#include "screen/console.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "screen/console_device.h"

namespace vget {
namespace {

// One lock for both streams: a diagnostic never lands inside a half-written line either.
std::mutex console_mutex;

// The status line, guarded by console_mutex; status_showing is also read in a signal handler.
struct StatusState {
  std::string text;
  bool escapes = false;       // erase with an escape sequence, else with blanks
  bool under_stdout = false;  // standard output writes to a terminal too
};
StatusState status;
std::atomic<bool> status_showing{false};

void write_stderr(const std::string& bytes) { write_console_bytes(stderr, bytes); }

// Leaves the cursor at the start of the status line's row, now empty.
void erase_status() {
  if (status.escapes) {
    write_stderr("\r\x1b[K");
  } else {
    std::string blanks(status.text.size() + 2, ' ');
    blanks.front() = '\r';
    blanks.back() = '\r';
    write_stderr(blanks);
  }
}

void write_line(std::FILE* stream, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  std::lock_guard<std::mutex> lock(console_mutex);
  const bool around = status_showing.load() && (stream == stderr || status.under_stdout);
  if (around) erase_status();
  write_console_bytes(stream, line);
  if (around) write_console_bytes(stderr, status.text);
}

}  // namespace

void print_line(std::string_view text) { write_line(stdout, text); }

void print_error_line(std::string_view text) { write_line(stderr, text); }

void print_line_in_pieces(
    const std::function<void(const std::function<void(std::string_view)>&)>& write) {
  std::lock_guard<std::mutex> lock(console_mutex);
  const bool around = status_showing.load() && status.under_stdout;
  if (around) erase_status();
  write([](std::string_view piece) { write_console_bytes(stdout, piece); });
  write_console_bytes(stdout, "\n");
  if (around) write_console_bytes(stderr, status.text);
}

void print_prompt(std::string_view text) {
  std::lock_guard<std::mutex> lock(console_mutex);
  write_console_bytes(stdout, text);
}

void show_status_line(std::string_view text) {
  std::lock_guard<std::mutex> lock(console_mutex);
  std::string bytes = "\r";
  bytes.append(text);
  if (!status_showing.load()) {
    static const bool escapes = enable_terminal_sequences(stderr);
    status.escapes = escapes;
    status.under_stdout = is_terminal(stdout);
  } else if (status.escapes) {
    bytes += "\x1b[K";
  } else if (text.size() < status.text.size()) {
    // Blanks over the rest of the longer line before; the cursor may stay after them.
    bytes.append(status.text.size() - text.size(), ' ');
  }
  write_stderr(bytes);
  status.text.assign(text);
  status_showing.store(true);
}

void remove_status_line() {
  std::lock_guard<std::mutex> lock(console_mutex);
  if (!status_showing.load()) return;
  erase_status();
  status.text.clear();
  status_showing.store(false);
}

bool status_line_showing() { return status_showing.load(); }

void write_terminal_control(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(console_mutex);
  write_console_bytes(stderr, bytes);
}

}  // namespace vget
