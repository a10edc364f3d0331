/*
 * Holds a listening loopback socket on a port the system picks and never exchanges data on it, so
 * that a waiting connection is the sign that somebody tried to connect.
 */
#include "testing/silent_port.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vget::testing {

SilentPort::SilentPort() {
  // Non-blocking, so that was_contacted() looks at the backlog without waiting on it.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0, which lets bind choose a free one; getsockname then writes the
  // chosen port back into addr.
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot open a local port");
  }
  port_ = ntohs(addr.sin_port);
}

SilentPort::~SilentPort() { close(fd_); }

std::string SilentPort::url(const std::string& target) const {
  return "https://127.0.0.1:" + std::to_string(port_) + target;
}

bool SilentPort::was_contacted() const {
  // Each call takes one connection: after two clients, two calls give true and a third gives
  // false.
  const int conn = accept(fd_, nullptr, nullptr);
  if (conn < 0) return false;
  close(conn);
  return true;
}

}  // namespace vget::testing
