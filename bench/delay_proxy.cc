/*
 * Forwards loopback TCP connections to another loopback port, holding back each direction's data
 * by a fixed time. The constructor listens and starts the acceptor thread; each accepted client
 * gets a relay thread, which connects upstream and runs one pump per direction. The acceptor and
 * the relays add to threads_ and sockets_ under mutex_. Descriptors stay open until the destructor
 * has woken and joined the threads that use them.
 */
#include "bench/delay_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <string>

namespace vget::bench {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// One direction: a reader queues chunks stamped with their due time, a writer sends each
// when due. Ends when the source closes (the destination then sees end of stream).
void pump(int from, int to, std::chrono::milliseconds delay) {
  struct Chunk {
    Clock::time_point due;
    std::string data;  // empty: end of stream
  };
  std::mutex m;
  std::condition_variable cv;
  std::deque<Chunk> queue;
  std::thread writer([&] {
    for (;;) {
      Chunk c;
      {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return !queue.empty(); });
        c = std::move(queue.front());
        queue.pop_front();
      }
      // Sleeps without the lock, so the reader keeps queueing. Delays overlap instead of adding
      // up: with a 20 ms delay, chunks read at 0 and 5 ms go out at 20 and 25 ms.
      std::this_thread::sleep_until(c.due);
      if (c.data.empty()) {
        // Closes only the sending half, so the opposite pump can still read from this socket.
        shutdown(to, SHUT_WR);
        return;
      }
      std::size_t done = 0;
      while (done < c.data.size()) {
        const ssize_t n = send(to, c.data.data() + done, c.data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    }
  });
  std::string buffer(256 * 1024, '\0');
  for (;;) {
    const ssize_t n = recv(from, buffer.data(), buffer.size(), 0);
    // A receive error is queued as an empty chunk just like end of stream; without it the writer
    // would wait for ever and the join below would hang.
    Chunk c{Clock::now() + delay, n > 0 ? buffer.substr(0, static_cast<std::size_t>(n)) : ""};
    {
      std::lock_guard<std::mutex> lock(m);
      queue.push_back(std::move(c));
    }
    cv.notify_one();
    if (n <= 0) break;
  }
  writer.join();
}

}  // namespace

DelayProxy::DelayProxy(int upstream_port, std::chrono::milliseconds delay)
    : upstream_port_(upstream_port), delay_(delay) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = loopback(0);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listener_, 64) != 0) {
    throw std::runtime_error("proxy: cannot listen");
  }
  socklen_t len = sizeof a;
  // Binding to port 0 let the system pick a free port; this reads back which one.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

DelayProxy::~DelayProxy() {
  // Set before the shutdown wakes accept, so that accept_loop returns on the error instead of
  // trying again.
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);
  close(listener_);
  // Once the acceptor has ended nothing adds to threads_, so the loop below can walk it without
  // the lock.
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Wakes pumps blocked in recv or send. Closing here instead could let a descriptor number be
    // reused while a pump still holds it.
    for (int s : sockets_) shutdown(s, SHUT_RDWR);
  }
  for (auto& t : threads_) t.join();
  for (int s : sockets_) close(s);
}

void DelayProxy::accept_loop() {
  for (;;) {
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.emplace_back([this, client] { relay(client); });
  }
}

void DelayProxy::relay(int client) {
  const int upstream = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(upstream_port_);
  int one = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(upstream, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  {
    // Recorded before connecting, so the destructor closes both sockets even when the connection
    // fails and relay returns early.
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.push_back(client);
    sockets_.push_back(upstream);
  }
  // A connection's own handshake costs one round trip too.
  std::this_thread::sleep_for(2 * delay_);
  if (connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    shutdown(client, SHUT_RDWR);
    return;
  }
  // Each direction needs its own thread because pump blocks until its source ends; relay returns
  // after both have.
  std::thread back([&] { pump(upstream, client, delay_); });
  pump(client, upstream, delay_);
  back.join();
}

}  // namespace vget::bench
