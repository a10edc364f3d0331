// Real proxy servers for tests, on 127.0.0.1 and a free port: an HTTP proxy (tinyproxy) that
// logs every request it is asked for, and a SOCKS5 proxy (microsocks). Each runs as a child
// process with its files in a private temporary directory; it is stopped by its PID and its
// files removed when the object goes away.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/program_run.h"

namespace vget::testing {

struct HttpProxyOptions {
  // Ask clients for these credentials (HTTP basic authentication) when user is not empty.
  std::string user;
  std::string password;
  // Let CONNECT reach only this port (0: any port).
  int connect_port_only = 0;
};

class HttpProxy {
 public:
  explicit HttpProxy(HttpProxyOptions options = {});
  ~HttpProxy();
  HttpProxy(const HttpProxy&) = delete;
  HttpProxy& operator=(const HttpProxy&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:PORT"
  std::string authority() const;
  // The request lines it received, in order ("CONNECT 127.0.0.1:8443 HTTP/1.1", ...).
  std::vector<std::string> requests() const;
  // How many CONNECT requests named `authority` ("host:port").
  std::size_t connects_to(const std::string& authority) const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

class SocksProxy {
 public:
  // With a user, clients must give these credentials.
  explicit SocksProxy(const std::string& user = "", const std::string& password = "");
  ~SocksProxy();
  SocksProxy(const SocksProxy&) = delete;
  SocksProxy& operator=(const SocksProxy&) = delete;

  int port() const { return port_; }
  std::string authority() const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// An HTTPS proxy: TLS on 127.0.0.1 (with the test site's CA, see site_ca_certificate) in front
// of another local proxy, to which it relays each connection's plain bytes.
class TlsFront {
 public:
  explicit TlsFront(int upstream_port);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  int port() const { return port_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (connections to it are refused).
int refusing_port();

// A port on 127.0.0.1 whose connections are made (by the system, from the listening queue) but
// never read or answered, until it goes away: a TLS handshake or a request there waits for good.
class SilentPort {
 public:
  SilentPort();  // throws std::runtime_error when no port can be had
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:<port>" + target.
  std::string url(const std::string& target) const;
  // Whether a connection waits in the listening queue; it is taken off and closed.
  bool was_contacted() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace vget::testing
