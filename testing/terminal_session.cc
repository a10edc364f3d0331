/*
 * Runs a program in a tmux pane and lets a test type into it, signal it and read its screen. The
 * constructor writes tmux's configuration and, if needed, a wrapper script, then starts a detached
 * session; typing and reading the screen are further runs of the tmux client on the same socket.
 * The program's end is learned from a status file that the pane's shell writes, which ended() and
 * wait() read. The destructor shuts the tmux server down.
 */
#include "testing/terminal_session.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "testing/processes.h"

namespace vget::testing {
namespace {

constexpr char kSession[] = "vget";

}  // namespace

bool have_tmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

TerminalSession::TerminalSession(const std::string& binary, const std::string& workdir,
                                 const std::string& extra_ca_file, const TerminalOptions& options) {
  // This and environment_ must be set before the first tmux() call, which reads both.
  socket_ = files_.path + "/tmux.sock";
  environment_ = options.environment;
  status_file_ = files_.path + "/status";
  const std::string certificates = make_certificate_directory(files_.path, extra_ca_file);
  // More than one word (a runner and the program) become a script that the shell below runs.
  std::string program = binary;
  const std::vector<std::string> words =
      options.command.empty() ? program_command(binary) : options.command;
  // The pane's script takes a single path to run. In the wrapper, exec replaces the wrapper's
  // shell with the command, so it keeps the pid that program_pid() finds.
  if (words.size() != 1) {
    program = files_.path + "/program.sh";
    std::string script = "#!/bin/sh\nexec";
    for (const std::string& word : words) script += " " + single_quoted(word);
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before anything runs it.
    std::ofstream(program) << script << "\n";
    chmod(program.c_str(), 0755);
  } else {
    program = words.front();
  }
  const std::string config = files_.path + "/tmux.conf";
  // No status bar (the pane is the whole window), room for every line of a long job, and the
  // pane kept after its program ends.
  std::ofstream(config) << "set -g status off\nset -g history-limit 100000\n"
                           "set -g remain-on-exit on\n";

  // The shell keeps the pane open after the program, so nothing is drawn over its last
  // output, and records the exit status; a Ctrl-C is the program's alone to handle.
  std::string then = options.stderr_file.empty() ? "" : " 2>\"$4\"";
  then += "; echo $? >\"$3\"; exec sleep 3600";
  // The pane's command goes through a shell, hence the quoting; single_quoted throws if the script
  // or a path holds a single quote. With exec the pane's pid ends up being that of the sh that
  // runs the program. "trap : INT" lets that sh outlive a Ctrl-C and still write the status; an
  // ignored signal would stay ignored in the program, whereas a trapped one goes back to its
  // default there.
  std::string command = "exec unshare -m sh -c " +
                        single_quoted("trap : INT; " + private_ca_script(then)) + " " +
                        single_quoted(certificates) + " " + single_quoted(workdir) + " " +
                        single_quoted(program) + " " + single_quoted(status_file_);
  if (!options.stderr_file.empty()) command += " " + single_quoted(options.stderr_file);
  tmux({"-f", config, "new-session", "-d", "-s", kSession, "-x", std::to_string(options.columns),
        "-y", std::to_string(options.rows), command});
}

TerminalSession::~TerminalSession() {
  // tmux() throws when the command fails, for instance if the server is already gone, and an
  // exception leaving a destructor would end the whole test process.
  try {
    tmux({"kill-server"});
  } catch (...) {
  }
}

std::string TerminalSession::tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"tmux", "-S", socket_};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers lead into the strings of `all`, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  // tmux's server passes its environment on to the program: no proxy variable of this process,
  // and the language the test asked for.
  std::vector<std::string> variables = child_environment(environment_);
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the writing end, the read loop below would never see the end of the
  // output.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot run tmux");
  }
  std::string text;
  char buffer[65536];
  // Everything is read before waitpid, since a tmux blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("tmux " + args.front() + " failed");
  }
  return text;
}

// Sends each piece between newlines as text and each newline as the Enter key: "ab\ncd" becomes
// "ab", Enter, "cd". With -l a piece such as "C-c" is typed letter by letter instead of being read
// as a key name.
void TerminalSession::type(const std::string& text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) tmux({"send-keys", "-t", kSession, "-l", text.substr(start, end - start)});
    if (end == text.size()) break;
    tmux({"send-keys", "-t", kSession, "Enter"});
    start = end + 1;
  }
}

// In the terminal's line mode Ctrl-D ends the input only at the start of a line; after a partial
// line it just hands over that text.
void TerminalSession::end_input() { tmux({"send-keys", "-t", kSession, "C-d"}); }

void TerminalSession::interrupt() { tmux({"send-keys", "-t", kSession, "C-c"}); }

pid_t TerminalSession::program_pid() const {
  // The pane runs a shell that runs the program as its one child.
  const std::string shell =
      std::to_string(std::stoi(tmux({"display-message", "-p", "-t", kSession, "#{pane_pid}"})));
  // The file lists the children's pids and stoi takes the first. Once the program has ended the
  // shell has become sleep, which has no child, so the result is -1.
  const std::string children = read_file("/proc/" + shell + "/task/" + shell + "/children");
  return children.empty() ? -1 : static_cast<pid_t>(std::stoi(children));
}

bool TerminalSession::send_signal(int number) {
  const pid_t pid = program_pid();
  // The check for a positive pid matters: kill(-1, ...) would signal every process this one may
  // signal.
  return pid > 0 && kill(pid, number) == 0;
}

std::vector<std::string> TerminalSession::lines() const {
  // "-S -" and "-E -" take the whole history as well as the visible screen, and -J joins wrapped
  // lines, so a line wider than the pane comes back as one.
  std::vector<std::string> result =
      split_lines(tmux({"capture-pane", "-p", "-J", "-S", "-", "-E", "-", "-t", kSession}));
  // -J keeps trailing spaces, and the pane's unused rows come back as empty lines at the end; both
  // are cut off.
  for (auto& line : result) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  while (!result.empty() && result.back().empty()) result.pop_back();
  return result;
}

std::size_t TerminalSession::cursor_column() const {
  return std::stoul(tmux({"display-message", "-p", "-t", kSession, "#{cursor_x}"}));
}

std::string TerminalSession::title() const {
  std::string text = tmux({"display-message", "-p", "-t", kSession, "#{pane_title}"});
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void TerminalSession::set_title(const std::string& title) {
  tmux({"select-pane", "-t", kSession, "-T", title});
}

bool TerminalSession::ended() const {
  const std::string status = read_file(status_file_);
  // The shell creates the file before echo fills it, so only the final newline shows that the
  // whole number is there.
  return !status.empty() && status.back() == '\n';
}

bool TerminalSession::wait_for_lines(
    const std::function<bool(const std::vector<std::string>&)>& done,
    std::chrono::seconds limit) const {
  return poll_until([&] { return done(lines()); }, limit);
}

// The status is the shell's $?, so a program ended by SIGINT gives 130. -1 means the time ran out;
// the program is not stopped then.
int TerminalSession::wait(std::chrono::seconds limit) {
  std::string status;
  const bool ended = poll_until(
      [&] {
        status = read_file(status_file_);
        return !status.empty() && status.back() == '\n';
      },
      limit);
  return ended ? std::stoi(status) : -1;
}

}  // namespace vget::testing
