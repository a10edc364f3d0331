/*
 * Checks windows_name_problem with two tables: names that must pass untouched, and names that must
 * be refused with an exact English sentence. The second table goes through message_text, so a
 * change to that wording fails here as well as a change to the rules.
 */
#include "store/windows_names.h"

#include <gtest/gtest.h>

#include <optional>

#include "screen/message_text.h"

namespace vget {
namespace {

TEST(WindowsNames, StoredAsGiven) {
  // Near misses of the device rule: COM10 has two digits, LPT0 falls outside 1 to 9, COM has no
  // digit, and ".mp4" leaves an empty part before its first dot.
  for (const char* name : {"Title.mp4", "标题_一.mp4", "a..mp4", "CONSOLE.mp4", "COM10.mp4",
                           "LPT0.mp4", "xCON.mp4", "NULL.mp4", "COM.mp4", ".mp4", "a b.mp4"}) {
    EXPECT_EQ(windows_name_problem(name), std::nullopt) << name;
  }
}

TEST(WindowsNames, Refused) {
  // Device names come back in the letter case given, cut at the first dot and without blanks
  // before it: "Nul.tar.mp4" reports Nul, "AUX .mp4" reports AUX.
  const struct {
    const char* name;
    const char* problem;
  } cases[] = {
      {"a?b.mp4", "Windows does not allow the character ? in file names"},
      {"a*b.mp4", "Windows does not allow the character * in file names"},
      {"a:b.mp4", "Windows does not allow the character : in file names"},
      {"a\"b.mp4", "Windows does not allow the character \" in file names"},
      {"a<b.mp4", "Windows does not allow the character < in file names"},
      {"a>b.mp4", "Windows does not allow the character > in file names"},
      {"a|b.mp4", "Windows does not allow the character | in file names"},
      {"a\tb.mp4", "Windows does not allow control characters in file names"},
      {"mp4.", "Windows drops a final dot or blank from a file name"},
      {"mp4 ", "Windows drops a final dot or blank from a file name"},
      {"CON.mp4", "CON is a device name on Windows, not a file name"},
      {"con.mp4", "con is a device name on Windows, not a file name"},
      {"Nul.tar.mp4", "Nul is a device name on Windows, not a file name"},
      {"AUX .mp4", "AUX is a device name on Windows, not a file name"},
      {"PRN", "PRN is a device name on Windows, not a file name"},
      {"COM1.mp4", "COM1 is a device name on Windows, not a file name"},
      {"com9.mp4", "com9 is a device name on Windows, not a file name"},
      {"LPT5.mp4", "LPT5 is a device name on Windows, not a file name"},
      {"COM\xc2\xb9.mp4", "COM\xc2\xb9 is a device name on Windows, not a file name"},
      {"CONIN$.mp4", "CONIN$ is a device name on Windows, not a file name"},
  };
  for (const auto& c : cases) {
    const std::optional<Message> problem = windows_name_problem(c.name);
    if (c.problem == nullptr) {
      EXPECT_EQ(problem, std::nullopt) << c.name;
    } else {
      // value() throws when a name that should be refused was accepted, which ends the test at
      // that row.
      EXPECT_EQ(message_text(problem.value(), Language::english), c.problem) << c.name;
    }
  }
}

}  // namespace
}  // namespace vget
