/*
 * Answers questions about the console through Windows calls or POSIX ones, chosen at compile time.
 * Width and escape sequences concern standard error alone, and a failed query gives 0 or false.
 */
#include "common/terminal.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace vget {

#ifdef _WIN32

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

bool stdout_is_terminal() { return _isatty(_fileno(stdout)) != 0; }

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

std::size_t stderr_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  // Both edges are inside the window, hence the 1: Left 0 and Right 79 give 80 columns.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

bool enable_terminal_sequences() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails when standard error is redirected to a file or pipe, so that gives false.
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  // The classic console before Windows 10 refuses this; it then gets "\r" and blanks only.
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

#else

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }

std::size_t stderr_columns() {
  winsize size = {};
  // Fails when standard error is not a terminal; a terminal that doesn't know its size may report
  // 0, which also means unknown.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool enable_terminal_sequences() { return true; }

#endif

}  // namespace vget
