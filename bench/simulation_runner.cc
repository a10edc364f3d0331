// Runs the fault simulation over as many seeds as asked and prints each failing seed with what
// it broke and the line that replays it, then a tally per promise:
//   simulation_runner [--seeds N] [--first F] [--verbose] [--stop-at-first]
// (see TESTING.md; --verbose adds the job's terminal for each failure). --stop-at-first ends
// at the first failing seed with one line naming it and the checks it broke, for
// scripts/mutations.sh, which wants to know only whether and where a break is caught.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "simulation/scenario_run.h"

int main(int argc, char** argv) {
  std::uint64_t first = 1;
  std::uint64_t seeds = 1000;
  bool verbose = false;
  bool stop_at_first = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) {
      seeds = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--first") == 0 && i + 1 < argc) {
      first = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--verbose") == 0) {
      verbose = true;
    } else if (std::strcmp(argv[i], "--stop-at-first") == 0) {
      stop_at_first = true;
    } else {
      std::cerr << "usage: simulation_runner [--seeds N] [--first F] [--verbose] [--stop-at-first]\n";
      return 2;
    }
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::map<std::string, std::size_t> by_promise;
  std::size_t failed = 0;
  double slowest = 0;
  const auto started = std::chrono::steady_clock::now();
  for (std::uint64_t seed = first; seed < first + seeds; ++seed) {
    const vget::simulation::ScenarioResult result = vget::simulation::run_scenario(seed);
    slowest = std::max(slowest, result.seconds);
    if (result.broken.empty()) continue;
    ++failed;
    std::cout << result.description << "\n";
    std::map<std::string, bool> named;
    for (const std::string& line : result.broken) {
      std::cout << "  " << line << "\n";
      named[line.substr(0, line.find(':'))] = true;
    }
    for (const auto& [promise, yes] : named) ++by_promise[promise];
    std::cout << "  replay: " << self << " --first " << seed << " --seeds 1 --verbose\n";
    if (verbose) {
      std::cout << "  " << result.requests << ":\n"
                << result.request_log << "  the job's terminal:\n"
                << result.console << "\n";
    }
    if (stop_at_first) {
      std::string checks;
      for (const auto& [promise, yes] : named) checks += (checks.empty() ? "" : "; ") + promise;
      std::cout << "first failing seed " << seed << ": " << checks << "\n";
      return 1;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << seeds << " seeds from " << first << ": " << failed << " failed, " << seconds
            << " s in all, slowest " << slowest << " s\n";
  for (const auto& [promise, count] : by_promise) {
    std::cout << "  " << promise << ": " << count << " seeds\n";
  }
  return failed == 0 ? 0 : 1;
}
