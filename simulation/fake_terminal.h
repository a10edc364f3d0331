// Standard error as a terminal for the length of a scenario: a pseudo-terminal whose other end
// the simulation reads, so the program draws its status line and sets the window title as it
// would for a user, and the bytes it wrote can be checked afterwards. Standard output goes to
// /dev/null meanwhile (the segment names).
#pragma once

#include <string>
#include <thread>

namespace vget::simulation {

class FakeTerminal {
 public:
  FakeTerminal();
  ~FakeTerminal();
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;

  // Gives the standard streams back and returns every byte written to the terminal.
  std::string end();

 private:
  int master_ = -1;
  int terminal_ = -1;  // kept open until every byte is read: a hung-up terminal may drop some
  int saved_stdout_ = -1;
  int saved_stderr_ = -1;
  std::string bytes_;
  std::thread reader_;
  bool ended_ = false;
};

}  // namespace vget::simulation
