// Runs one scenario of the fault simulation: the working directory laid out as drawn, the real
// job (run_job) against the fault site, and the promises checked on what it left.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "simulation/fault_site.h"
#include "store/busy_pause.h"
#include "store/download.h"

namespace vget::simulation {

// Sanitizers make every step several times slower: their builds run the job's clock slower
// and allow a request longer on its way.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// The job's busy clock runs this many times faster than the real one, so that Retry-After
// waits and the patience take milliseconds; the patience is shortened to kTestPatienceSeconds
// on that clock, and a stalled answer waits past a segment time-out of
// kTestSegmentTimeoutSeconds. A request may take up to kTestInFlightSeconds (real) from a
// worker to the server's log, and a busy answer as long from the server to the worker. Test
// values all, given to the job in place of its own kBusyPatience and kSegmentTimeoutSeconds;
// everything else (its attempts, its workers, its pauses) is the job's own.
inline constexpr double kTestClockScale = kSanitizedBuild ? 20 : 50;
inline constexpr int kTestPatienceSeconds = 20;
inline constexpr double kTestSegmentTimeoutSeconds = kSanitizedBuild ? 2.0 : 1.0;
inline constexpr double kTestInFlightSeconds = kSanitizedBuild ? 0.5 : 0.05;
// They may only shorten the job's waits, as the program's own test setting may.
static_assert(std::chrono::seconds(kTestPatienceSeconds) < kBusyPatience);
static_assert(kTestSegmentTimeoutSeconds < kSegmentTimeoutSeconds);

struct ScenarioResult {
  std::string description;          // describe(scenario)
  std::vector<std::string> broken;  // the promises broken, one line each
  std::string console;              // what the job wrote to standard error, for a report
  // "N segment requests, the last X s after the first" (on the job's busy clock).
  std::string requests;
  // Every request for a segment: its time on the job's busy clock, the address and the answer.
  std::string request_log;
  double seconds = 0;
};

// The fault site every scenario of a process shares (its certificate takes a while to make).
FaultSite& shared_fault_site();

// Runs the scenario of `seed` in a temporary directory of its own, removed afterwards, as the
// current directory meanwhile. Single-threaded callers only.
ScenarioResult run_scenario(std::uint64_t seed);

}  // namespace vget::simulation
