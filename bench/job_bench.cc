// A whole job of many segments from the local test site, timed side by side with
// `curl --parallel --parallel-max 5` fetching the same segment addresses followed by `cat`
// of the files: directly, through a forwarder that delays each direction, and through a local
// HTTP proxy (tinyproxy) named by https_proxy (curl given the same proxy).
//
//   job_bench [segments=300] [segment_bytes=500000] [rounds=3] [delay_ms=20]
//
// Segments are whole TS packets (the program stores no other body): segment_bytes is rounded
// down to them.
//
// Then the same job typed again once it has finished, in the same directory, beside its first
// run (time and requests), directly and through the delaying forwarder; JOB_BENCH_AGAIN_ONLY=1
// runs only that.
//
// JOB_BENCH_PTY=1 gives the program a pseudo-terminal as standard output and error, so its
// status line is drawn below the names; JOB_BENCH_BASELINE=<another vget binary> times that
// binary too, in the same rounds, for a before-and-after comparison in one run.
#include <algorithm>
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
#include "bench/delay_proxy.h"
#include "testing/local_proxy.h"
#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_pages.h"

namespace {

using vget::bench::median;
using vget::bench::seconds_since;

namespace fs = std::filesystem;
using vget::testing::Environment;
using vget::testing::Program;
using vget::testing::TempDir;
using vget::testing::TestSite;
using Clock = std::chrono::steady_clock;

std::string shell_quote(const std::string& s) { return "'" + s + "'"; }

// Serves a watch page, playlists and segments under /<name>/, all addressed through `base`.
void serve_job(TestSite& site, const std::string& name, const std::string& base,
               const std::vector<std::string>& bodies) {
  const std::string dir = "/" + name + "/";
  site.serve_body(dir + "watch", "<html>html5player.setVideoHLS('" + base + dir +
                                     "master.m3u8');<h1 class=\"page-title\">bench " + name +
                                     "<span class=\"duration\">1</span></h1>\n");
  site.serve_body(dir + "master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:NAME=\"720p\"\nhls-720p.m3u8\n");
  std::string media = "#EXTM3U\n";
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    media += "#EXTINF:4.0,\nhls-720p" + std::to_string(i) + ".ts\n";
    site.serve_body(dir + "hls-720p" + std::to_string(i) + ".ts", bodies[i]);
  }
  site.serve_body(dir + "hls-720p.m3u8", media + "#EXT-X-ENDLIST\n");
}

struct JobRun {
  double seconds;
  long max_rss_kib;
  std::size_t status_writes;  // status line draws and erasures seen on a pty
};

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// `proxy`: the HTTP proxy both are told to use ("" = none, whatever this machine's settings).
// `workdir`: where the program runs ("" = a fresh directory of its own).
JobRun run_program(const std::string& binary, const TestSite& site, const std::string& page,
                   std::uintmax_t expect_bytes, const std::string& proxy,
                   const std::string& workdir = "") {
  const TempDir fresh;
  const std::string dir = workdir.empty() ? fresh.path : workdir;
  vget::testing::ProgramOptions options;
  if (!proxy.empty()) options.environment.emplace_back("https_proxy", proxy);
  options.stderr_on_terminal = std::getenv("JOB_BENCH_PTY") != nullptr;
  // As at a console: the segment names scroll above the status line on the same terminal.
  options.stdout_on_terminal = options.stderr_on_terminal;
  const auto start = Clock::now();
  Program program(binary, dir, site.ca_file(), options);
  program.type(page + "\n");
  program.end_input();
  const int status = program.wait(std::chrono::seconds(600));
  const double took = seconds_since(start);
  std::uintmax_t size = 0;
  for (auto& e : fs::directory_iterator(fs::path(dir) / "mp4")) size += e.file_size();
  if (status != 1 || size != expect_bytes) {
    std::cerr << "program run failed: status " << status << ", " << size << " bytes\n"
              << program.err() << "\n";
    std::exit(1);
  }
  return {took, program.max_rss_kib(), count_of(program.err(), "\x1b[K")};
}

double run_curl_cat(const TestSite& site, const std::vector<std::string>& urls,
                    std::uintmax_t expect_bytes, const std::string& proxy) {
  TempDir work;
  std::ofstream config(work.path + "/urls.cfg");
  std::string files;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    config << "url = \"" << urls[i] << "\"\noutput = \"" << work.path << "/" << i << ".ts\"\n";
    files += ' ';
    files += shell_quote(work.path + "/" + std::to_string(i) + ".ts");
  }
  config.close();
  const std::string command =
      "curl -s --no-progress-meter --fail --parallel --parallel-max 5 " +
      (proxy.empty() ? std::string("--noproxy '*'") : "--proxy " + shell_quote(proxy)) +
      " --cacert " + shell_quote(site.ca_file()) + " -K " + shell_quote(work.path + "/urls.cfg") +
      " && cat" + files + " > " + shell_quote(work.path + "/out.mp4");
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::cerr << "curl baseline failed\n";
    std::exit(1);
  }
  const double took = seconds_since(start);
  if (fs::file_size(work.path + "/out.mp4") != expect_bytes) {
    std::cerr << "curl baseline size differs\n";
    std::exit(1);
  }
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  const int segments = argc > 1 ? std::atoi(argv[1]) : 300;
  const std::size_t asked_bytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 500000;
  const std::size_t packets = std::max<std::size_t>(asked_bytes / vget::testing::kTsPacket, 1);
  const std::size_t segment_bytes = packets * vget::testing::kTsPacket;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const int delay_ms = argc > 4 ? std::atoi(argv[4]) : 20;
  if (!vget::testing::can_run_with_private_ca()) {
    std::cerr << "needs root, unshare and mount\n";
    return 1;
  }

  std::vector<std::string> bodies;
  for (int i = 0; i < segments; ++i) {
    bodies.push_back(vget::testing::ts_body(packets, static_cast<unsigned>(i + 1)));
  }
  const std::uintmax_t total = static_cast<std::uintmax_t>(segments) * segment_bytes;

  TestSite site;
  vget::bench::DelayProxy delaying(
      std::stoi(site.base_url().substr(site.base_url().rfind(':') + 1)),
      std::chrono::milliseconds(delay_ms));
  const std::string proxied_base = "https://127.0.0.1:" + std::to_string(delaying.port());
  vget::testing::HttpProxy http_proxy;
  const std::string http_proxy_address = "http://" + http_proxy.authority();
  serve_job(site, "direct", site.base_url(), bodies);
  serve_job(site, "proxied", proxied_base, bodies);
  serve_job(site, "tinyproxy", site.base_url(), bodies);

  if (std::getenv("JOB_BENCH_SERVE") != nullptr) {
    // Keeps the site up for profiling the program by hand.
    std::printf("%s/direct/watch\n%s/proxied/watch\nCA %s\n", site.base_url().c_str(),
                proxied_base.c_str(), site.ca_file().c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(std::getenv("JOB_BENCH_SERVE"))));
    return 0;
  }
  const char* baseline = std::getenv("JOB_BENCH_BASELINE");
  std::printf(
      "job of %d segments of %zu bytes, %d rounds, proxy delay %d ms each way%s\n", segments,
      segment_bytes, rounds, delay_ms,
      std::getenv("JOB_BENCH_PTY") != nullptr ? ", standard output and error on a pty" : "");
  struct Row {
    std::string name, base, proxy;
  };
  std::vector<Row> rows = {Row{"direct", site.base_url(), ""}, Row{"proxied", proxied_base, ""},
                           Row{"tinyproxy", site.base_url(), http_proxy_address}};
  // Only the rows of a job typed again, below.
  if (std::getenv("JOB_BENCH_AGAIN_ONLY") != nullptr) rows.clear();
  for (const auto& [name, base, proxy] : rows) {
    std::vector<std::string> urls;
    for (int i = 0; i < segments; ++i) {
      urls.push_back(base + "/" + name + "/hls-720p" + std::to_string(i) + ".ts");
    }
    std::vector<double> ours, theirs, before;
    long rss = 0, before_rss = 0;
    std::size_t status_writes = 0;
    const std::string page = base + "/" + name + "/watch";
    for (int r = 0; r < rounds; ++r) {
      // Each round starts with a different one: a run pays for the writes of the one before.
      const int kinds = baseline != nullptr ? 3 : 2;
      for (int k = 0; k < kinds; ++k) {
        const int kind = (r + k) % kinds;
        if (kind == 0) {
          const JobRun run = run_program(VGET_BINARY, site, page, total, proxy);
          ours.push_back(run.seconds);
          rss = std::max(rss, run.max_rss_kib);
          status_writes = std::max(status_writes, run.status_writes);
        } else if (kind == 1) {
          theirs.push_back(run_curl_cat(site, urls, total, proxy));
        } else {
          const JobRun old = run_program(baseline, site, page, total, proxy);
          before.push_back(old.seconds);
          before_rss = std::max(before_rss, old.max_rss_kib);
        }
      }
    }
    if (std::getenv("JOB_BENCH_PTY") != nullptr) {
      std::printf("%-9s status line writes on the pty, most in a run: %zu\n", name.c_str(),
                  status_writes);
    }
    std::printf(
        "%-9s vget median %.3f s   curl+cat median %.3f s   ratio %.3f   vget peak RSS %.1f MiB "
        "(limit %.1f MiB)\n",
        name.c_str(), median(ours), median(theirs), median(ours) / median(theirs),
        static_cast<double>(rss) / 1024.0,
        (5.0 * static_cast<double>(segment_bytes) + 32.0 * 1024 * 1024) / (1024.0 * 1024.0));
    if (baseline != nullptr) {
      std::printf(
          "%-9s baseline median %.3f s   ratio %.3f   this vget / baseline %.3f   baseline peak "
          "RSS %.1f MiB\n",
          name.c_str(), median(before), median(before) / median(theirs),
          median(ours) / median(before), static_cast<double>(before_rss) / 1024.0);
    }
  }
  // The same address typed again after its job finished, in the same directory: the segments
  // are taken over from the first job's directory, only the page and playlists are fetched.
  for (const auto& [name, base, delay] : {Row{"direct", site.base_url(), "0"},
                                          Row{"proxied", proxied_base, std::to_string(delay_ms)}}) {
    std::vector<double> first, again;
    std::size_t first_requests = 0, again_requests = 0;
    const std::string page = base + "/" + name + "/watch";
    for (int r = 0; r < rounds; ++r) {
      TempDir work;
      const std::size_t before = site.request_log().size();
      first.push_back(run_program(VGET_BINARY, site, page, total, "", work.path).seconds);
      const std::size_t between = site.request_log().size();
      again.push_back(run_program(VGET_BINARY, site, page, total, "", work.path).seconds);
      first_requests = std::max(first_requests, between - before);
      again_requests = std::max(again_requests, site.request_log().size() - between);
    }
    std::printf(
        "%-9s again  (%s ms) first run median %.3f s, %zu requests   run again median %.3f s, %zu "
        "requests   ratio %.3f (target: at most 0.10 and 3 requests)\n",
        name.c_str(), delay.c_str(), median(first), first_requests, median(again), again_requests,
        median(again) / median(first));
  }
  return 0;
}
