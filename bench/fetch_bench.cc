// The fetch helper against the local test site: many 1 MB bodies fetched by five threads, once
// with a fresh connection per call and once reusing each thread's connection, timed side by
// side with `curl --parallel --parallel-max 5` fetching the same addresses in one run.
//
//   fetch_bench [rounds=5] [bodies=200] [bytes=1000000] [threads=5]
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_stats.h"
#include "common/http_fetch.h"
#include "screen/message_text.h"
#include "testing/test_site.h"

namespace {

using vget::bench::median;
using vget::bench::seconds_since;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ends the whole process, so no medians are printed from a run with a failed fetch.
[[noreturn]] void fail(const std::string& why) {
  std::cerr << "fetch_bench: " << why << "\n";
  std::exit(1);
}

// Every address fetched once by `threads` workers taking the next address in turn.
double run_helper(const std::vector<std::string>& urls, std::size_t bytes, int threads,
                  const std::string& ca_file, bool reuse) {
  vget::FetchOptions options;
  options.ca_file = ca_file;
  options.reuse_connection = reuse;
  // The workers' shared position in urls; taking an index and advancing are one atomic step, so no
  // address is fetched twice.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto start = Clock::now();
  // Threads are started anew on each call, so their start-up counts in the time, and a connection
  // kept by a thread does not outlast the round.
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // Each worker stops at its first index past the end, so 200 addresses and 5 threads leave
      // next at 205.
      for (std::size_t i = next++; i < urls.size(); i = next++) {
        // An exception leaving a thread's function would terminate the program, so a fetch error
        // is turned into the flag here and the worker goes on to the next address.
        try {
          const vget::FetchResult result = vget::http_get(urls[i], options);
          if (result.status != 200 || result.body.size() != bytes) failed = true;
        } catch (const vget::FetchError& e) {
          std::cerr << vget::message_text(e.said()) << "\n";
          failed = true;
        }
      }
    });
  }
  for (auto& w : workers) w.join();
  // Taken after the joins, so the slowest worker sets the figure.
  const double took = seconds_since(start);
  if (failed) fail(std::string("a helper fetch failed (reuse ") + (reuse ? "on" : "off") + ")");
  return took;
}

// One curl process fetching every address, at most `threads` transfers at a time.
double run_curl(const fs::path& config, int threads, const std::string& ca_file) {
  // The --fail option makes an HTTP error status a failed transfer instead of a saved error page.
  const std::string command =
      "curl --silent --no-progress-meter --show-error --fail --parallel --parallel-max " +
      std::to_string(threads) + " --cacert '" + ca_file + "' --config '" + config.string() + "'";
  // std::system returns once the command has ended, so the time includes starting the shell and
  // curl.
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) fail("curl failed: " + command);
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int bodies = argc > 2 ? std::atoi(argv[2]) : 200;
  const auto bytes = static_cast<std::size_t>(argc > 3 ? std::atoll(argv[3]) : 1000000);
  const int threads = argc > 4 ? std::atoi(argv[4]) : 5;
  // atoi and atoll give 0 for text that is not a number, so such arguments are refused too. At
  // least one round is needed, since median cannot take an empty list.
  if (rounds < 1 || bodies < 1 || bytes < 1 || threads < 1) fail("bad arguments");

  vget::http_global_init();
  vget::testing::TestSite site;
  std::string body(bytes, '\0');
  // Computed from the index alone, so every run serves the same varied bytes.
  for (std::size_t i = 0; i < bytes; ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::vector<std::string> urls;
  // The process id keeps benches running at the same time from overwriting each other's config.
  const fs::path config = fs::temp_directory_path() / ("fetch_bench_" + std::to_string(getpid()));
  {
    // The enclosing block closes the stream, so the file is complete on disk before curl reads it.
    std::ofstream out(config);
    for (int i = 0; i < bodies; ++i) {
      const std::string target = "/bench/seg-" + std::to_string(i) + ".ts";
      site.serve_body(target, body);
      urls.push_back(site.url(target));
      // curl pairs outputs with addresses in order, so each address needs an output line of its
      // own.
      out << "url = \"" << urls.back() << "\"\noutput = \"/dev/null\"\n";
    }
  }

  std::printf("%d bodies of %zu bytes, %d threads, %d rounds (order rotates each round)\n", bodies,
              bytes, threads, rounds);
  std::vector<double> fresh, reuse, curl;
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 3; ++k) {
      // Round 0 runs fresh, reuse, curl; round 1 reuse, curl, fresh; round 2 curl, fresh, reuse.
      // Over three rounds each one takes every place once, which evens out the effect of position.
      switch ((r + k) % 3) {
        case 0:
          fresh.push_back(run_helper(urls, bytes, threads, site.ca_file(), false));
          break;
        case 1:
          reuse.push_back(run_helper(urls, bytes, threads, site.ca_file(), true));
          break;
        default:
          curl.push_back(run_curl(config, threads, site.ca_file()));
      }
    }
    std::printf("round %d: fresh %.3f s  reuse %.3f s  curl %.3f s\n", r + 1, fresh.back(),
                reuse.back(), curl.back());
  }
  fs::remove(config);

  // Decimal megabytes per round: 200 bodies of 1000000 bytes make 200 MB, so a median of 2 s
  // prints as 100 MB/s.
  const double mb = static_cast<double>(bytes) * bodies / 1e6;
  const double f = median(fresh), u = median(reuse), c = median(curl);
  std::printf("median  helper, fresh connection per call  %.3f s  %7.1f MB/s\n", f, mb / f);
  std::printf("median  helper, reused connections         %.3f s  %7.1f MB/s\n", u, mb / u);
  std::printf("median  curl --parallel --parallel-max %d   %.3f s  %7.1f MB/s\n", threads, c,
              mb / c);
  // These divide times, so a value above 1 means the first one named was slower.
  std::printf("ratios  fresh/curl %.3f   reuse/curl %.3f   fresh/reuse %.3f\n", f / c, u / c,
              f / u);
  return 0;
}
