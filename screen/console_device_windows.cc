#include <io.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "screen/console_device.h"
#include "screen/utf16_windows.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace vget {
namespace {

// The console output whose mode was changed for escape sequences, and its mode before.
std::atomic<HANDLE> changed_handle{nullptr};
std::atomic<DWORD> changed_mode{0};

HANDLE handle_of(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// A console, not a pipe, a file or the NUL device (which _isatty also reports).
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

}  // namespace

void write_console_bytes(std::FILE* stream, std::string_view bytes) {
  const HANDLE handle = handle_of(stream);
  if (!is_console(handle)) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
    return;
  }
  // The C library's console output goes through the code page and garbles Chinese text;
  // WriteConsoleW takes the characters themselves.
  std::fflush(stream);
  const std::wstring wide = utf16_from_utf8(bytes);
  const wchar_t* data = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    const DWORD chunk = static_cast<DWORD>(left < 8192 ? left : 8192);
    DWORD written = 0;
    if (!WriteConsoleW(handle, data, chunk, &written, nullptr) || written == 0) return;
    data += written;
    left -= written;
  }
}

bool is_terminal(std::FILE* stream) { return is_console(handle_of(stream)); }

std::size_t terminal_columns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle_of(stream), &info)) return 0;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

bool enable_terminal_sequences(std::FILE* stream) {
  const HANDLE handle = handle_of(stream);
  DWORD mode = 0;
  if (!is_console(handle) || !GetConsoleMode(handle, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  // The classic console before Windows 10 refuses this; it then gets "\r" and blanks only.
  if (SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) return false;
  changed_handle.store(handle);
  changed_mode.store(mode);
  return true;
}

void restore_terminal_modes() {
  const HANDLE handle = changed_handle.exchange(nullptr);
  if (handle != nullptr) SetConsoleMode(handle, changed_mode.load());
}

}  // namespace vget
