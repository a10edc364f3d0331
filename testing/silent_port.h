// A TCP port on 127.0.0.1 whose connections the system accepts into the backlog and nobody
// ever answers: a TLS handshake or a request there waits for good. It shows whether anybody
// tried to connect.
#pragma once

#include <string>

namespace vget::testing {

class SilentPort {
 public:
  SilentPort();  // throws std::runtime_error when no local port can be opened
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:<port>" + target.
  std::string url(const std::string& target) const;
  // Whether a connection waits in the backlog; it is taken off and closed.
  bool was_contacted() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace vget::testing
