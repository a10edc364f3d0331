#include "simulation/fake_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vget::simulation {

FakeTerminal::FakeTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("fake terminal: no pseudo-terminal");
  }
  const int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
  if (terminal < 0) throw std::runtime_error("fake terminal: cannot open its terminal end");
  termios mode{};
  tcgetattr(terminal, &mode);
  cfmakeraw(&mode);
  tcsetattr(terminal, TCSANOW, &mode);
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  ioctl(terminal, TIOCSWINSZ, &size);
  const int null = open("/dev/null", O_WRONLY);
  std::fflush(stdout);
  std::fflush(stderr);
  saved_stdout_ = dup(STDOUT_FILENO);
  saved_stderr_ = dup(STDERR_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(terminal, STDERR_FILENO);
  close(null);
  close(terminal);
  // Read as it comes: a terminal holds only a few kilobytes before writes block.
  reader_ = std::thread([this] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EIO once no one holds the terminal end
      bytes_.append(buffer, static_cast<std::size_t>(n));
    }
  });
}

std::string FakeTerminal::end() {
  if (ended_) return bytes_;
  ended_ = true;
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_stdout_, STDOUT_FILENO);
  dup2(saved_stderr_, STDERR_FILENO);
  close(saved_stdout_);
  close(saved_stderr_);
  reader_.join();
  close(master_);
  return bytes_;
}

FakeTerminal::~FakeTerminal() { end(); }

}  // namespace vget::simulation
