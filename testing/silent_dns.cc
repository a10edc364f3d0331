/*
 * Takes DNS queries on loopback over UDP and TCP, notes when each arrived and which name it asked
 * for, and sends nothing back. The constructor binds both sockets before it starts the one thread,
 * which runs serve() until the destructor sets stop_. While that thread runs, only it touches
 * connections_, so that list needs no lock; queries_ is shared with callers of queries() and is
 * guarded by mutex_.
 */
#include "testing/silent_dns.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vget::testing {
namespace {

int bound_socket(int type) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("cannot open a socket");
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Without this on each of them, a second server started at the same time would fail in bind.
  setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(53);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      (type == SOCK_STREAM && listen(fd, 64) != 0)) {
    // The reason is read before close(), which may change errno.
    const std::string why = std::strerror(errno);
    close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1 port 53: " + why);
  }
  return fd;
}

// The question's name of a DNS message: length-prefixed labels after the 12-byte header.
std::string question_name(const unsigned char* message, std::size_t size) {
  std::string name;
  std::size_t at = 12;
  while (at < size && message[at] != 0) {
    const std::size_t length = message[at];
    // A label has at most 63 bytes; larger values mark compression pointers or reserved forms,
    // which are not followed. The bytes 1 'a' 2 'b' 'c' 0 give "a.bc".
    if (length > 63 || at + 1 + length > size) return "";
    if (!name.empty()) name += '.';
    name.append(reinterpret_cast<const char*>(message) + at + 1, length);
    at += 1 + length;
  }
  return at < size ? name : "";
}

}  // namespace

SilentDns::SilentDns() {
  udp_fd_ = bound_socket(SOCK_DGRAM);
  try {
    tcp_fd_ = bound_socket(SOCK_STREAM);
  } catch (...) {
    // The destructor does not run when the constructor throws, so the first socket is closed here.
    close(udp_fd_);
    throw;
  }
  thread_ = std::thread([this] { serve(); });
}

SilentDns::~SilentDns() {
  stop_ = true;
  // serve() polls these descriptors, so it must have ended before they are closed; that takes up
  // to one poll time-out.
  thread_.join();
  for (const int fd : connections_) close(fd);
  close(tcp_fd_);
  close(udp_fd_);
}

std::vector<SilentDns::Query> SilentDns::queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

void SilentDns::record(const unsigned char* message, std::size_t size) {
  Query query{std::chrono::steady_clock::now(), question_name(message, size)};
  std::lock_guard lock(mutex_);
  queries_.push_back(std::move(query));
}

void SilentDns::serve() {
  unsigned char buffer[4096];
  while (!stop_) {
    // Places 0 and 1 are the listening sockets and connections follow from 2. A connection
    // accepted in this round is first read in the next.
    std::vector<pollfd> fds = {{udp_fd_, POLLIN, 0}, {tcp_fd_, POLLIN, 0}};
    for (const int fd : connections_) fds.push_back({fd, POLLIN, 0});
    // Wakes now and then to see whether it should stop.
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    if (fds[0].revents != 0) {
      const ssize_t n = recv(udp_fd_, buffer, sizeof buffer, 0);
      if (n > 0) record(buffer, static_cast<std::size_t>(n));
    }
    if (fds[1].revents != 0) {
      const int fd = accept4(tcp_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) connections_.push_back(fd);
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      // Over TCP a message is preceded by its length in two bytes; one read is enough here.
      const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n > 2) {
        record(buffer + 2, static_cast<std::size_t>(n) - 2);
      } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        // A closed connection stays readable, so keeping it would make poll return at once every
        // time. The loop walks fds, so erasing from connections_ does not disturb it.
        close(fds[i].fd);
        std::erase(connections_, fds[i].fd);
      }
    }
  }
}

}  // namespace vget::testing
