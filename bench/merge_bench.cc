// The merge (b_hebin) timed beside `cat` of the same files, in the same order, into one file.
// 1,000 segment files of 2 MB, warm cache, several rounds in one run, alternating which goes
// first. Each merge runs in a child process of its own (this program again, with --merge), so
// its peak memory (max RSS from wait4) is that of the merge alone. Before each timed run the
// previous output is removed and dirty pages are synced, so neither side pays for the other's
// write-back.
// Usage: merge_bench [rounds] [files] [megabytes per file] [work directory]
//        (defaults: 7, 1000, 2, a fresh directory under the system's temporary directory)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_stats.h"
#include "store/b_hebin.h"
#include "store/output_place.h"

namespace fs = std::filesystem;

namespace {

using vget::bench::median;

using Clock = std::chrono::steady_clock;

constexpr char kJob[] = "m3u8/1700000000/";

struct ChildResult {
  double seconds = 0;      // wall clock
  double cpu_seconds = 0;  // user + system, less sensitive to a busy machine
  long max_rss_kb = 0;
};

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs argv with the given working directory, standard output to `out` (when not empty) and
// standard error to /dev/null; times it from fork to exit.
ChildResult run_child(const std::vector<std::string>& argv, const fs::path& cwd,
                      const fs::path& out) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!out.empty()) {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
      close(fd);
    }
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  ChildResult result;
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  result.max_rss_kb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + std::string(" failed, status ") + std::to_string(status));
  }
  return result;
}

void make_segments(const fs::path& root, int files, std::size_t bytes) {
  fs::create_directories(root / kJob);
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> block(bytes / 8 + 1);
  for (int i = 0; i < files; ++i) {
    for (auto& word : block) word = random();
    std::ofstream out(root / kJob / (std::to_string(i) + ".ts"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
    if (!out) throw std::runtime_error("cannot write segment " + std::to_string(i));
  }
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  if (fs::file_size(a) != fs::file_size(b)) return false;
  std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
  std::vector<char> buf_a(1 << 20), buf_b(1 << 20);
  while (in_a && in_b) {
    in_a.read(buf_a.data(), static_cast<std::streamsize>(buf_a.size()));
    in_b.read(buf_b.data(), static_cast<std::streamsize>(buf_b.size()));
    if (in_a.gcount() != in_b.gcount() ||
        std::memcmp(buf_a.data(), buf_b.data(), static_cast<std::size_t>(in_a.gcount())) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--merge") {
    vget::place_output(*vget::b_hebin(argv[2], argv[3]), argv[3], vget::Join::complete);
    return 0;
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const int files = argc > 2 ? std::atoi(argv[2]) : 1000;
  const std::size_t megabytes = argc > 3 ? static_cast<std::size_t>(std::atoi(argv[3])) : 2;
  const bool own_root = argc <= 4;
  const fs::path root =
      own_root ? fs::temp_directory_path() / ("vget-merge-bench-" + std::to_string(getpid()))
               : fs::path(argv[4]);
  const std::size_t bytes = megabytes << 20;
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  std::cout << "merge_bench: " << files << " files of " << megabytes << " MB, " << rounds
            << " rounds, in " << root << "\n";
  make_segments(root, files, bytes);
  std::vector<std::string> cat_argv{"/bin/cat"};
  for (int i = 0; i < files; ++i) cat_argv.push_back(kJob + std::to_string(i) + ".ts");
  fs::create_directories(root / "mp4");
  const fs::path merged = root / "mp4/merged.mp4";
  const fs::path catted = root / "mp4/cat.mp4";

  // Warm the cache (and check the bytes once): one untimed run of each.
  run_child({self, "--merge", kJob, "mp4/merged.mp4"}, root, {});
  run_child(cat_argv, root, catted);
  if (!same_bytes(merged, catted)) {
    std::cerr << "merge output differs from cat output\n";
    return 1;
  }

  std::vector<double> merge_s, cat_s, ratios, merge_cpu, cat_cpu;
  long max_rss_kb = 0;
  for (int round = 0; round < rounds; ++round) {
    ChildResult merge, cat;
    auto time_merge = [&] {
      fs::remove(merged);
      fs::remove(catted);
      sync();
      merge = run_child({self, "--merge", kJob, "mp4/merged.mp4"}, root, {});
    };
    auto time_cat = [&] {
      fs::remove(merged);
      fs::remove(catted);
      sync();
      cat = run_child(cat_argv, root, catted);
    };
    if (round % 2 == 0) {
      time_merge();
      time_cat();
    } else {
      time_cat();
      time_merge();
    }
    merge_s.push_back(merge.seconds);
    cat_s.push_back(cat.seconds);
    ratios.push_back(merge.seconds / cat.seconds);
    merge_cpu.push_back(merge.cpu_seconds);
    cat_cpu.push_back(cat.cpu_seconds);
    max_rss_kb = std::max(max_rss_kb, merge.max_rss_kb);
    std::printf(
        "round %d: b_hebin %.3f s (cpu %.3f s, max RSS %ld KB), cat %.3f s (cpu %.3f s), "
        "ratio %.3f\n",
        round + 1, merge.seconds, merge.cpu_seconds, merge.max_rss_kb, cat.seconds, cat.cpu_seconds,
        merge.seconds / cat.seconds);
  }
  const double limit_kb = static_cast<double>(bytes / 1024 + 16 * 1024);
  std::printf(
      "median: b_hebin %.3f s, cat %.3f s, ratio of medians %.3f (target <= 1.1), "
      "median of ratios %.3f\n",
      median(merge_s), median(cat_s), median(merge_s) / median(cat_s), median(ratios));
  std::printf("median cpu: b_hebin %.3f s, cat %.3f s, ratio %.3f\n", median(merge_cpu),
              median(cat_cpu), median(merge_cpu) / median(cat_cpu));
  std::printf("peak memory of b_hebin: %ld KB (limit: largest segment + 16 MB = %.0f KB)\n",
              max_rss_kb, limit_kb);
  if (own_root) fs::remove_all(root);
  return 0;
}
