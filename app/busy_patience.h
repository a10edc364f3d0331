// The job's patience with a busy server, which tests of the real program may shorten.
#pragma once

#include <chrono>

namespace vget {

// The variable a test sets to shorten the patience, so that a job against a server busy for
// good ends in seconds. For tests only: it can never lengthen the patience.
inline constexpr char kTestBusyPatienceVariable[] = "VGET_TEST_BUSY_PATIENCE_SECONDS";

// kBusyPatience, or the shorter one `test_setting` names: a whole number of seconds, 1 to 120
// in ASCII digits only. Anything else (none, empty, 0, a sign, a fraction, more) is ignored.
std::chrono::seconds busy_patience(const char* test_setting);

// busy_patience() of the variable as this process's environment holds it.
std::chrono::seconds busy_patience_from_environment();

}  // namespace vget
