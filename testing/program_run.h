// Runs the real program binary as a user would, for end-to-end tests (Linux, as root): in a
// private mount namespace where the system's CA bundle also holds the test site's CA, since
// the program itself reads no setting for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vget::testing {

// A directory made for one test and removed with everything in it when this goes away.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
};

// A whole file's bytes ("" when it cannot be read), and a text's lines without their "\n".
std::string read_file(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);

// Whether programs can be run with a private CA bundle here (root, unshare and mount).
bool can_run_with_private_ca();

// The command that runs the program under test: `binary` itself, or the program named by
// VGET_TEST_PROGRAM (the Windows build, say) behind the runner named by VGET_TEST_RUNNER (Wine).
std::vector<std::string> program_command(const std::string& binary);
// Whether that program is the Windows build, whose file names follow Windows' rules.
bool program_is_windows();

// Variables set for a program, on top of the test's own environment.
using Environment = std::vector<std::pair<std::string, std::string>>;

struct Program {
  // Starts binary with workdir as its working directory, trusting extra_ca_file too. The
  // program never inherits a proxy variable (any "*_proxy", in any case) from this process:
  // it sees only those given in `environment`.
  //
  // With disk_bytes, the program works on a file system of its own of that size (a tmpfs in its
  // private mount namespace) that starts with a copy of workdir's content; when the program
  // ends, workdir is made to hold exactly what that file system held. The process then is a
  // shell that waits for the program: wait() gives the program's status, but interrupt() and
  // max_rss_kib() reach the shell, not the program.
  Program(const std::string& binary, const std::string& workdir, const std::string& extra_ca_file,
          const Environment& environment = {}, std::uint64_t disk_bytes = 0);
  ~Program();  // kills the program if it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void type(const std::string& text);  // writes to its standard input
  void end_input();                    // closes its standard input
  void interrupt();                    // sends SIGINT, as Ctrl-C does

  // Waits until standard output holds `needle`, or satisfies `done` (true), or the time is up.
  bool wait_for_output(const std::string& needle, std::chrono::seconds limit);
  bool wait_for_output(const std::function<bool(const std::string&)>& done,
                       std::chrono::seconds limit);
  // Waits for the end; the exit status, or 128 + signal; -1 if it had to be killed.
  int wait(std::chrono::seconds limit);

  std::string out() const;
  std::string err() const;
  // Peak resident memory of the program in KiB, as seen by wait() while it ran (sampled).
  long max_rss_kib() const { return max_rss_kib_; }

 private:
  TempDir files_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int status_ = -2;
  long max_rss_kib_ = 0;
};

}  // namespace vget::testing
