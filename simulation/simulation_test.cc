// The fault simulation: seeded scenarios of the real job against a faulty server, with the
// promises about the user's files checked after each (see TESTING.md). VGET_SIM_SEED replays
// one seed; VGET_SIM_FIRST and VGET_SIM_SEEDS choose the range (from 1, 200 seeds, or 60 in a
// sanitizer's build, unless set).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "simulation/scenario_run.h"

namespace vget::simulation {
namespace {

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

std::string replay_line(std::uint64_t seed) {
  return "VGET_SIM_SEED=" + std::to_string(seed) + " " +
         std::filesystem::read_symlink("/proc/self/exe").string() + " --gtest_filter=" +
         ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + ".*";
}

// Each seed's scenario keeps every promise; a failing one is reported with its replay line and
// what the job wrote to its terminal.
TEST(Simulation, EverySeedKeepsThePromisesAboutTheUsersFiles) {
  const char* one = std::getenv("VGET_SIM_SEED");
  const std::uint64_t first =
      one != nullptr ? env_number("VGET_SIM_SEED", 1) : env_number("VGET_SIM_FIRST", 1);
  const std::uint64_t count =
      one != nullptr ? 1 : env_number("VGET_SIM_SEEDS", kSanitizedBuild ? 60 : 200);
  double slowest = 0;
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    const ScenarioResult result = run_scenario(seed);
    slowest = std::max(slowest, result.seconds);
    if (result.broken.empty()) continue;
    std::string report = result.description + "\n";
    bool busy_broken = false;
    for (const std::string& line : result.broken) {
      report += "  " + line + "\n";
      busy_broken = busy_broken || line.starts_with("P4");
    }
    // The busy checks are read off the server's log.
    if (busy_broken) report += "  " + result.requests + ":\n" + result.request_log;
    ADD_FAILURE() << report << "  replay: " << replay_line(seed) << "\n  the job's terminal:\n"
                  << result.console;
  }
  RecordProperty("slowest_scenario_ms", static_cast<int>(slowest * 1000));
}

}  // namespace
}  // namespace vget::simulation
