/*
 * Starts child processes and waits for them, with poll_until as the shared waiting loop:
 * wait_for_exit polls waitpid through it, and stop_process builds on that. Once a child has been
 * reaped, its PID may come to name another process and must not be used again.
 */
#include "testing/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace vget::testing {

using Clock = std::chrono::steady_clock;

pid_t spawn_process(std::vector<std::string> args, const std::string& output_path) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  // Actions run in the order they were added, so 1 is already the output file here and both
  // streams share one position in it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot run " + args[0] + " (is it installed?)");
  return pid;
}

std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  std::optional<int> result;
  poll_until(
      [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      },
      limit);
  return result;
}

void stop_process(pid_t pid) {
  // To kill, 0 means the caller's process group and -1 every process it may signal, so a PID that
  // was never set must stop here.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (wait_for_exit(pid, std::chrono::seconds(5))) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // Tested before the deadline, so done runs at least once, even with a limit of 0, and once
    // more after the last sleep.
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace vget::testing
