// Runs the real program binary as a user would, for end-to-end tests (Linux, as root): in a
// private mount namespace where the system's CA bundle also holds the test site's CA, since
// the program itself reads no setting for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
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
// Which entries of a directory names_in gives.
enum class Entries { all, directories, files };
// The names in directory `dir` (those of `which` entries), sorted; none when it is missing.
std::vector<std::string> names_in(const std::string& dir, Entries which = Entries::all);
std::vector<std::string> split_lines(const std::string& text);

// The end-of-job summary line with its wall time and rate (which vary from run to run) turned
// into "T" and "R", if they have the program's shape: "mp4/A.mp4: 22 B from 2 segments in T (R)"
// (or "... (2 reused) in T" when nothing was downloaded).
std::string mask_time_and_rate(const std::string& summary);
// How the summary gives a size of `bytes`, worked out here from the bytes served: "22 B",
// "14.7 KB", "6.0 MB" (decimal units, one decimal from 1 KB on).
std::string summary_size(std::uint64_t bytes);
// The lines of a program's standard error, each passed through mask_time_and_rate.
std::vector<std::string> masked_lines(const std::string& err);

// Whether programs can be run with a private CA bundle here (root, unshare and mount).
bool can_run_with_private_ca();

// A copy of the system's certificate directory under `root` that also trusts extra_ca_file;
// bound over the system's in a private mount namespace, the program trusts the test site.
std::string make_certificate_directory(const std::string& root, const std::string& extra_ca_file);

// The shell script that, run as `unshare -m sh -c SCRIPT certificates workdir binary`, binds
// the certificate directory, enters workdir and runs the binary. `then` follows the binary's
// command, e.g. " 2>file" or "; echo $? >file"; empty: the shell becomes the binary.
std::string private_ca_script(const std::string& then = "");

// `s` in single quotes for a shell command (throws when it holds a single quote).
std::string single_quoted(const std::string& s);

// `program` behind the runner named by VGET_TEST_RUNNER (Wine, say), or alone without one.
std::vector<std::string> runner_command(const std::string& program);

// The command that runs the program under test: `binary` itself, or the program named by
// VGET_TEST_PROGRAM (the Windows build, say) behind the runner named by VGET_TEST_RUNNER (Wine).
std::vector<std::string> program_command(const std::string& binary);
// Whether that program is the Windows build, whose file names follow Windows' rules.
bool program_is_windows();

// Variables set for a program, on top of the test's own environment.
using Environment = std::vector<std::pair<std::string, std::string>>;

// This process's environment without its proxy variables (any "*_proxy", in any case), plus
// `extra` (in place of any of its own of the same name): what a program under test starts with.
// Its language is English whatever this process's is: LC_ALL, LC_MESSAGES and LANG are not
// passed on, and LANG is "C" (with LC_CTYPE "C.UTF-8" unless set, so the character set stays
// UTF-8); a test asks for another language in `extra`, e.g. {"LANG", "zh_CN.UTF-8"}.
std::vector<std::string> child_environment(const Environment& extra);

struct ProgramOptions {
  // Set for the program, in place of this process's own; it never inherits a proxy variable,
  // and its language is English unless set here (see child_environment).
  Environment environment;
  // With disk_bytes, the program works on a file system of its own of that size (a tmpfs in its
  // private mount namespace) that starts with a copy of workdir's content; when the program
  // ends, workdir is made to hold exactly what that file system held. The process then is a
  // shell that waits for the program: wait() gives the program's status, but interrupt() and
  // max_rss_kib() reach the shell, not the program.
  std::uint64_t disk_bytes = 0;
  // Standard error on a pseudo-terminal (100 columns) instead of a file, as at a console;
  // err() then holds what was written to the terminal.
  bool stderr_on_terminal = false;
  // Standard output on that same terminal too (with stderr_on_terminal); out() is then empty.
  bool stdout_on_terminal = false;
  // When not empty, the program reads this text as /etc/resolv.conf (a file bound over it in
  // its mount namespace): the name servers, and time-outs, its lookups go to.
  std::string resolv_conf;
  // When not empty, the program reads this text as /etc/hosts, bound over it the same way: the
  // names it finds without asking a name server.
  std::string hosts;
  // Runs `binary` itself (behind the runner, if any) rather than the program under test named
  // by VGET_TEST_PROGRAM: for a program that comes from somewhere else, such as a package.
  bool exact_program = false;
};

struct Program {
  // Starts binary with workdir as its working directory, trusting extra_ca_file too.
  Program(const std::string& binary, const std::string& workdir, const std::string& extra_ca_file,
          const ProgramOptions& options = {});
  ~Program();  // kills the program if it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void type(const std::string& text);  // writes to its standard input
  void end_input();                    // closes its standard input
  void interrupt();                    // sends SIGINT, as Ctrl-C does
  void kill_now();                     // sends SIGKILL, as a crash or a power cut ends it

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
  void close_terminal();

  int terminal_fd_ = -1;         // the pseudo-terminal's controlling side
  int terminal_user_fd_ = -1;    // its program side, also held here
  std::thread terminal_reader_;  // copies what arrives there into the err file
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int status_ = -2;
  long max_rss_kib_ = 0;
};

}  // namespace vget::testing
