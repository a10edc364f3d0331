// A name server on 127.0.0.1 port 53 (UDP and TCP) that takes every query and never answers,
// so a lookup sent to it hangs for the resolver's whole time-out. Several can run at once (in
// tests run in parallel): each query then reaches one of them. Needs root.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vget::testing {

// A resolv.conf that sends every lookup to 127.0.0.1 and waits 30 s, once, for the answer.
inline constexpr char kSilentResolvConf[] = "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";

class SilentDns {
 public:
  SilentDns();  // throws std::runtime_error when port 53 cannot be taken
  ~SilentDns();
  SilentDns(const SilentDns&) = delete;
  SilentDns& operator=(const SilentDns&) = delete;

  struct Query {
    std::chrono::steady_clock::time_point arrived;
    std::string name;  // the name asked about, as "a.b.c"; "" when it cannot be read
  };
  // The queries received so far, in arrival order.
  std::vector<Query> queries() const;

 private:
  void serve();
  void record(const unsigned char* message, std::size_t size);

  int udp_fd_ = -1;
  int tcp_fd_ = -1;
  std::vector<int> connections_;  // accepted, read and never answered; closed at the end
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Query> queries_;
  std::thread thread_;
};

}  // namespace vget::testing
