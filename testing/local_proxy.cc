/*
 * Runs local proxies and test ports. start_server picks a port, spawns the command and polls until
 * the port accepts; HttpProxy and SocksProxy give it the arguments to use and stop the child in
 * their destructors. HttpProxy answers questions about traffic by reading the proxy's log again at
 * each call. TlsFront works inside this process instead: an acceptor thread gives each client its
 * own relay thread, and all of them watch one stop flag that the destructor sets before joining
 * them.
 */
#include "testing/local_proxy.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "testing/processes.h"
#include "testing/test_site.h"

namespace vget::testing {
namespace {

// A port that was free a moment ago (the kernel picks it).
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Port 0 in addr asks the kernel to choose, and getsockname reads the choice back. The socket is
  // closed before returning, so another process can take the port before the caller uses it;
  // start_server retries for that reason.
  const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
                  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  if (fd >= 0) close(fd);
  if (!ok) throw std::runtime_error("cannot find a free port");
  return ntohs(addr.sin_port);
}

bool accepts_connections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // The kernel completes the connection as soon as the port is listening, so this does not need
  // the server to answer. The server sees a connection that closes without sending anything.
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// Starts a server on a free port, `make_args(port)` being its command line, and waits until it
// accepts connections. A port taken in between is tried again with another one.
std::pair<pid_t, int> start_server(const std::string& name,
                                   const std::function<std::vector<std::string>(int)>& make_args,
                                   const std::string& log) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int port = free_port();
    const pid_t pid = spawn_process(make_args(port), log);
    bool exited = false;
    const bool up = poll_until(
        [&] {
          // Looked at before the port: if another process took the port, our server exits while
          // that other one accepts connections, and the probe alone would report success. A match
          // also reaps the child, so its PID must not be signalled after this.
          exited = waitpid(pid, nullptr, WNOHANG) == pid;
          return exited || accepts_connections(port);
        },
        std::chrono::seconds(10));
    if (up && !exited) return {pid, port};
    // Still running after 10 s without accepting: it is ended before the next attempt starts a new
    // one.
    if (!exited) stop_process(pid);
  }
  // spawn_process appends, so the log holds the output of all five attempts.
  throw std::runtime_error(name + " did not start: " + read_file(log));
}

}  // namespace

HttpProxy::HttpProxy(HttpProxyOptions options) {
  const std::string config = dir_.path + "/tinyproxy.conf";
  const std::string log = dir_.path + "/tinyproxy.log";
  const auto args = [&](int port) {
    // Written anew for each attempt, since the port changes. The stream is closed when the lambda
    // returns, so the file is complete before the server is spawned.
    std::ofstream out(config, std::ios::trunc);
    out << "Port " << port << "\nListen 127.0.0.1\nTimeout 600\nMaxClients 200\n"
        << "LogFile \"" << log << "\"\nLogLevel Connect\n";
    if (options.connect_port_only != 0) out << "ConnectPort " << options.connect_port_only << "\n";
    if (!options.user.empty())
      out << "BasicAuth " << options.user << " " << options.password << "\n";
    // With -d tinyproxy stays in the foreground, so the spawned PID remains the server's and can
    // be waited for and stopped.
    return std::vector<std::string>{"tinyproxy", "-d", "-c", config};
  };
  std::tie(pid_, port_) = start_server("tinyproxy", args, dir_.path + "/out");
}

// Members are destroyed after this body, so the child has ended before dir_ goes away with its log
// and configuration.
HttpProxy::~HttpProxy() { stop_process(pid_); }

std::string HttpProxy::authority() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> HttpProxy::requests() const {
  // "CONNECT   Dec 15 07:00:15.406 [17522]: Request (file descriptor 5): CONNECT host:1 HTTP/1.1"
  std::vector<std::string> lines;
  constexpr std::string_view marker = "Request (file descriptor ";
  for (const auto& line : split_lines(read_file(dir_.path + "/tinyproxy.log"))) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    // Searching from the marker passes over earlier punctuation in the line. In the example above,
    // skipping the three characters of "): " leaves "CONNECT host:1 HTTP/1.1".
    const std::size_t colon = line.find("): ", at);
    if (colon != std::string::npos) lines.push_back(line.substr(colon + 3));
  }
  return lines;
}

std::size_t HttpProxy::connects_to(const std::string& authority) const {
  std::size_t n = 0;
  for (const auto& request : requests()) {
    // A prefix test; the space after the authority keeps "host:80" from also counting requests for
    // "host:8080".
    n += request.rfind("CONNECT " + authority + " ", 0) == 0 ? 1 : 0;
  }
  return n;
}

SocksProxy::SocksProxy(const std::string& user, const std::string& password) {
  const auto args = [&](int port) {
    std::vector<std::string> a = {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
    if (!user.empty()) a.insert(a.end(), {"-u", user, "-P", password});
    return a;
  };
  std::tie(pid_, port_) = start_server("microsocks", args, dir_.path + "/out");
}

SocksProxy::~SocksProxy() { stop_process(pid_); }

std::string SocksProxy::authority() const { return "127.0.0.1:" + std::to_string(port_); }

int refusing_port() { return free_port(); }

SilentPort::SilentPort() {
  // Non-blocking, so that was_contacted() looks at the queue without waiting on it.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(fd_, 16) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
}

SilentPort::~SilentPort() { close(fd_); }

std::string SilentPort::url(const std::string& target) const {
  return "https://127.0.0.1:" + std::to_string(port_) + target;
}

bool SilentPort::was_contacted() const {
  // With an empty queue the non-blocking accept fails at once. Each call that returns true uses up
  // one connection, so asking again after a single contact gives false.
  const int connection = accept(fd_, nullptr, nullptr);
  if (connection < 0) return false;
  close(connection);
  return true;
}

}  // namespace vget::testing

namespace vget::testing {

struct TlsFront::Impl {
  int upstream_port = 0;
  int listener = -1;
  SSL_CTX* context = nullptr;
  std::atomic<bool> stopping{false};
  // Held while relays grows. The destructor walks relays without it, which works because the
  // acceptor, the one thread that adds to it, has been joined by then.
  std::mutex mutex;
  std::vector<std::thread> relays;
  std::thread acceptor;

  void accept_loop() {
    while (!stopping.load()) {
      pollfd p{listener, POLLIN, 0};
      // Waits at most 100 ms at a time, so that stopping is noticed even when no client comes; a
      // blocking accept would hold up the destructor's join.
      if (poll(&p, 1, 100) <= 0) continue;
      const int client = accept(listener, nullptr, nullptr);
      if (client < 0) continue;
      std::lock_guard<std::mutex> lock(mutex);
      relays.emplace_back([this, client] { relay(client); });
    }
  }

  // One connection: TLS with the client, plain bytes to the upstream proxy, until either
  // side closes or the front stops.
  void relay(int client) {
    SSL* ssl = SSL_new(context);
    const int upstream = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(upstream_port));
    // The steps run in this order and stop at the first failure, which falls through to the
    // clean-up below. The upstream proxy is contacted only after the client's handshake has
    // succeeded.
    if (ssl != nullptr && SSL_set_fd(ssl, client) == 1 && SSL_accept(ssl) == 1 && upstream >= 0 &&
        connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      char buffer[16384];
      bool open = true;
      while (open && !stopping.load()) {
        pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        // poll sees the socket, not bytes that OpenSSL has already decrypted and kept, so with
        // such bytes pending the wait is skipped. Both revents are then still 0, and the upstream
        // side gets its turn in a later round.
        if (SSL_pending(ssl) == 0 && poll(fds, 2, 100) <= 0) continue;
        if (SSL_pending(ssl) > 0 || fds[0].revents != 0) {
          const int n = SSL_read(ssl, buffer, sizeof buffer);
          open = n > 0 && write_all(upstream, buffer, static_cast<std::size_t>(n));
        }
        if (open && fds[1].revents != 0) {
          const ssize_t n = read(upstream, buffer, sizeof buffer);
          // By default SSL_write on a blocking socket writes everything or fails, so one
          // comparison is enough here; a plain write may take only part, hence write_all for the
          // other direction.
          open = n > 0 && SSL_write(ssl, buffer, static_cast<int>(n)) == n;
        }
      }
    }
    // SSL_set_fd leaves the descriptor with the caller, so freeing the session does not close
    // client.
    if (ssl != nullptr) SSL_free(ssl);
    if (upstream >= 0) close(upstream);
    close(client);
  }

  static bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = write(fd, data, size);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
};

TlsFront::TlsFront(int upstream_port) : impl_(std::make_unique<Impl>()) {
  impl_->upstream_port = upstream_port;
  const TestCertificate cert = site_ca_certificate();
  impl_->context = SSL_CTX_new(TLS_server_method());
  if (impl_->context == nullptr ||
      SSL_CTX_use_certificate_chain_file(impl_->context, cert.cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(impl_->context, cert.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("TLS front: cannot load the certificate");
  }
  impl_->listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (impl_->listener < 0 || bind(impl_->listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      listen(impl_->listener, 64) != 0 ||
      getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("TLS front: cannot listen");
  }
  port_ = ntohs(addr.sin_port);
  // Started last, because the thread uses the listener and the context at once. It reaches them
  // through this, so the front must not move; the deleted copy operations see to that.
  impl_->acceptor = std::thread([this] { impl_->accept_loop(); });
}

// The order matters: once the acceptor is joined no relay can be added, so the loop reaches them
// all. The listener and the context are released only when no thread uses them any more.
TlsFront::~TlsFront() {
  impl_->stopping = true;
  impl_->acceptor.join();
  for (auto& t : impl_->relays) t.join();
  close(impl_->listener);
  SSL_CTX_free(impl_->context);
}

}  // namespace vget::testing
