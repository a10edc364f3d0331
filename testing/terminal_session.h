// Runs the real program binary in a terminal, as a person at a console would: a detached tmux
// session of a fixed size, trusting the test site's CA as Program does (Linux, as root). What
// the terminal shows, scrollback included, is read back as text. The program is the one under
// test (VGET_TEST_PROGRAM behind VGET_TEST_RUNNER: vget.exe under Wine, whose console is then
// the terminal), else `binary`.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "testing/program_run.h"

namespace vget::testing {

// Whether tmux can be run here.
bool have_tmux();

struct TerminalOptions {
  std::size_t columns = 100;
  std::size_t rows = 30;
  // When set, standard error goes to this file instead of the terminal.
  std::string stderr_file;
  // When set, these words run instead of the program under test (another program that starts
  // it, say); `binary` is then not used.
  std::vector<std::string> command;
  // Set for the program (and the terminal), in place of this process's own; the language is
  // English unless set here, e.g. {{"LANG", "zh_CN.UTF-8"}} (see child_environment).
  Environment environment;
};

class TerminalSession {
 public:
  TerminalSession(const std::string& binary, const std::string& workdir,
                  const std::string& extra_ca_file, const TerminalOptions& options = {});
  ~TerminalSession();  // ends the session and everything in it
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  void type(const std::string& text);  // keys as typed; "\n" is Enter
  void end_input();                    // Ctrl-D at the start of a line
  void interrupt();                    // Ctrl-C
  // The program's process (not the shell that waits for it); -1 when it is not running.
  pid_t program_pid() const;
  // Sends signal `number` to the program, as `kill` would. False when it is not running.
  bool send_signal(int number);

  // Every line shown, scrollback first; a line the terminal wrapped comes back whole; blanks
  // at line ends and empty lines at the bottom are left out.
  std::vector<std::string> lines() const;
  // The cursor's column (0 at a line's start).
  std::size_t cursor_column() const;
  // The window title the terminal keeps for the program (OSC 2), and setting it from outside,
  // as the user's shell would have.
  std::string title() const;
  void set_title(const std::string& title);
  // Whether the program has ended (its status written).
  bool ended() const;

  // Waits until lines() satisfies `done` or the time is up.
  bool wait_for_lines(const std::function<bool(const std::vector<std::string>&)>& done,
                      std::chrono::seconds limit) const;
  // Waits for the program to end: its exit status, or 128 + signal; -1 when the time is up.
  int wait(std::chrono::seconds limit);

 private:
  std::string tmux(const std::vector<std::string>& args) const;

  TempDir files_;
  std::string socket_;
  std::string status_file_;
  Environment environment_;
};

}  // namespace vget::testing
