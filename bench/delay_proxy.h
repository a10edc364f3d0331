// A TCP forwarder on 127.0.0.1 that holds every chunk for a fixed delay in each direction, so
// that a fresh connection costs real round trips, as on a distant server.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vget::bench {

class DelayProxy {
 public:
  DelayProxy(int upstream_port, std::chrono::milliseconds delay);
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  int port() const { return port_; }

 private:
  void accept_loop();
  void relay(int client);

  int upstream_port_;
  std::chrono::milliseconds delay_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace vget::bench
