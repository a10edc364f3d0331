// A whole job through the real binary against a server that stays busy for good: every
// segment is answered 503 with "Retry-After: 1". Counts the segment requests the job sends
// and how long it goes on sending them, which is what decides whether the user's address
// gets banned.
//
//   busy_bench [segments=30] [baseline vget binary]
//
// With a baseline binary (e.g. one built from an earlier commit) it runs too, at the same
// time against a site of its own, so the figures before and after come from one run. Each job
// takes a little over the program's 2 minutes of patience with a busy server.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_site.h"
#include "testing/program_run.h"
#include "testing/test_site.h"

namespace {

using vget::testing::Program;
using vget::testing::Reply;
using vget::testing::TempDir;
using vget::testing::TestSite;

struct Figures {
  std::string binary;
  int status = 0;
  std::size_t requests = 0;
  double first_to_last_s = 0;  // from the first segment request to the last
  double wall_s = 0;           // of the whole program
  std::size_t in_last_10_s = 0;
};

Figures run_busy_job(const std::string& binary, int segments) {
  Figures figures;
  figures.binary = binary;
  TestSite site;
  TempDir work;
  const vget::bench::BenchVideo video = vget::bench::bench_video(site, "busy");
  Reply busy;
  busy.status = 503;
  busy.body = "<html>busy</html>";
  busy.content_type = "text/html";
  busy.headers.emplace_back("Retry-After", "1");
  for (int i = 0; i < segments; ++i) site.serve(video.dir + vget::bench::segment_name(i), busy);
  const std::string page = vget::bench::serve_video(
      site, video, vget::bench::media_playlist(static_cast<std::size_t>(segments)));

  const auto started = std::chrono::steady_clock::now();
  vget::testing::ProgramOptions options;
  options.exact_program = true;  // the baseline is run as given, like the binary under test
  Program program(binary, work.path, site.ca_file(), options);
  program.type(page + "\n");
  program.end_input();
  figures.status = program.wait(std::chrono::seconds(1800));
  figures.wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::vector<std::chrono::steady_clock::time_point> arrivals;
  for (const auto& request : site.requests()) {
    if (request.target.starts_with(video.dir + "hls-720p") && request.target.ends_with(".ts")) {
      arrivals.push_back(request.arrived);
    }
  }
  std::sort(arrivals.begin(), arrivals.end());
  figures.requests = arrivals.size();
  if (!arrivals.empty()) {
    figures.first_to_last_s =
        std::chrono::duration<double>(arrivals.back() - arrivals.front()).count();
    figures.in_last_10_s = static_cast<std::size_t>(std::count_if(
        arrivals.begin(), arrivals.end(),
        [&](const auto& t) { return arrivals.back() - t <= std::chrono::seconds(10); }));
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (!vget::testing::can_run_with_private_ca()) {
    std::fprintf(stderr, "needs root, unshare and mount\n");
    return 1;
  }
  const int segments = argc > 1 ? std::atoi(argv[1]) : 30;
  std::vector<std::string> binaries = {VGET_BINARY};
  if (argc > 2) binaries.emplace_back(argv[2]);
  std::vector<Figures> results(binaries.size());
  std::vector<std::thread> runs;
  for (std::size_t k = 0; k < binaries.size(); ++k) {
    runs.emplace_back([&, k] { results[k] = run_busy_job(binaries[k], segments); });
  }
  for (std::thread& run : runs) run.join();
  std::printf("%d segments, every answer 503 with Retry-After: 1\n", segments);
  for (const Figures& f : results) {
    std::printf(
        "%s\n  segment requests %zu, last %.1f s after the first (%zu in its last 10 s), "
        "program %.1f s, status %d\n",
        f.binary.c_str(), f.requests, f.first_to_last_s, f.in_last_10_s, f.wall_s, f.status);
  }
  return 0;
}
