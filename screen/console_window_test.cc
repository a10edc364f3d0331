/*
 * Runs hold_window_after over a table of endings and console facts. The first case is the one that
 * holds the window; the others each change the ending, a stream or the process count and expect
 * false.
 */
#include "screen/console_window.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vget {
namespace {

struct HoldCase {
  const char* name;
  ProgramEnd end;
  ConsoleFacts console;
  bool hold;
};
// googletest finds this through the argument's namespace and prints the name when a case fails,
// not the struct's bytes.
void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class HoldWindow : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldWindow, OnlyAfterAFailureInAConsoleOfTheProgramsOwn) {
  EXPECT_EQ(hold_window_after(GetParam().end, GetParam().console), GetParam().hold);
}

constexpr ConsoleFacts kOwnConsole{true, true, 1};

// A count of 0 gives false just as 2 and 5 do, because the count is compared for equality with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, HoldWindow,
    ::testing::Values(HoldCase{"failure, own console", ProgramEnd::failure, kOwnConsole, true},
                      HoldCase{"end of input", ProgramEnd::end_of_input, kOwnConsole, false},
                      HoldCase{"Ctrl-C", ProgramEnd::interrupted, kOwnConsole, false},
                      HoldCase{"started from cmd", ProgramEnd::failure, {true, true, 2}, false},
                      HoldCase{"several sharing", ProgramEnd::failure, {true, true, 5}, false},
                      HoldCase{"count unknown", ProgramEnd::failure, {true, true, 0}, false},
                      HoldCase{"input from a pipe", ProgramEnd::failure, {false, true, 1}, false},
                      HoldCase{"errors to a file", ProgramEnd::failure, {true, false, 1}, false},
                      HoldCase{"no console", ProgramEnd::failure, {false, false, 0}, false}));

}  // namespace
}  // namespace vget
