/*
 * Puts a pseudo-terminal in place of standard error and /dev/null in place of standard output,
 * while a thread gathers what the terminal receives. The constructor redirects the streams and
 * then starts the reader; end() gives the streams back, writes a mark behind the last byte and
 * joins the reader, which stops at the mark. The reader alone touches bytes_ until that join, so
 * no lock guards it.
 */
#include "simulation/fake_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace vget::simulation {
namespace {

constexpr std::string_view kEndMark = "\x01end of the scenario\x01";

}  // namespace

FakeTerminal::FakeTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("fake terminal: no pseudo-terminal");
  }
  terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  const int terminal = terminal_;
  if (terminal < 0) throw std::runtime_error("fake terminal: cannot open its terminal end");
  termios mode{};
  tcgetattr(terminal, &mode);
  // Raw mode turns off output processing, which could make "\r\n" of "\n" and so change the bytes
  // to be checked.
  cfmakeraw(&mode);
  tcsetattr(terminal, TCSANOW, &mode);
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  ioctl(terminal, TIOCSWINSZ, &size);
  const int null = open("/dev/null", O_WRONLY);
  // Text still in the stdio buffers belongs to the old streams, so it must leave before the
  // descriptors change.
  std::fflush(stdout);
  std::fflush(stderr);
  saved_stdout_ = dup(STDOUT_FILENO);
  saved_stderr_ = dup(STDERR_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(terminal, STDERR_FILENO);
  close(null);
  // Read as it comes: a terminal holds only a few kilobytes before writes block. The end is
  // a mark written after the program's last byte.
  reader_ = std::thread([this] {
    char buffer[4096];
    // Tested on all the bytes gathered, so a mark split between two reads is still found.
    while (!bytes_.ends_with(kEndMark)) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes_.append(buffer, static_cast<std::size_t>(n));
    }
    if (bytes_.ends_with(kEndMark)) bytes_.resize(bytes_.size() - kEndMark.size());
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
  [[maybe_unused]] const ssize_t written = write(terminal_, kEndMark.data(), kEndMark.size());
  reader_.join();
  close(terminal_);
  close(master_);
  return bytes_;
}

FakeTerminal::~FakeTerminal() { end(); }

}  // namespace vget::simulation
