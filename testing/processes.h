// Helper processes for tests (servers, Windows tools): started with no input, waited for with
// a limit, stopped; and polling for a condition with a limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vget::testing {

// Runs args (args[0] looked up in PATH) with standard input from /dev/null and standard output
// and error appended to output_path; its PID. Throws when it cannot be started.
pid_t spawn_process(std::vector<std::string> args, const std::string& output_path);

// Waits for pid to end, at most `limit`: its exit status (-1 after a signal), or no value if it
// still runs.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit);

// Asks pid to end (SIGTERM), kills it after 5 s, and reaps it.
void stop_process(pid_t pid);

// Calls done every 20 ms until it is true (true) or the limit is reached (false).
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace vget::testing
