#include "store/no_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "store/test_files.h"

namespace vget {
namespace {

namespace fs = std::filesystem;

struct Way {
  const char* name;
  NoReplaceWay first;
};

// Each way as a file system that refuses the ones before it makes the program use it. On
// Windows there is one way, and each row tries it.
const Way kWays[] = {
    {"in one step", NoReplaceWay::one_step},
    {"by a hard link", NoReplaceWay::hard_link},
    {"looking first (no hard links)", NoReplaceWay::look_first},
};

constexpr char kVideo[] = "whole video \r\n\0 bytes";

// A file's bytes; nothing for anything else.
std::string bytes_of(const fs::path& path) {
  return fs::is_regular_file(fs::symlink_status(path)) ? read_file(path) : std::string();
}

// Whatever is at the name when the rename comes, put there after any look the caller made,
// stays byte for byte; only a free name is taken.
TEST(NoReplace, TakesAFreeNameAndLeavesAnythingAtATakenOneAsItWas) {
  struct Target {
    const char* name;
    void (*make)();  // what is at "to" before the rename; nullptr: nothing
    bool taken;
  };
  const std::vector<Target> targets = {
      {"nothing there", nullptr, false},
      {"a complete video", [] { write_file("to.mp4", std::string(kVideo, sizeof kVideo - 1)); },
       true},
      {"an empty file", [] { write_file("to.mp4", ""); }, true},
      {"a directory", [] { fs::create_directory("to.mp4"); }, true},
#ifndef _WIN32
      {"a link to nothing", [] { fs::create_symlink("gone.mp4", "to.mp4"); }, true},
#endif
  };
  for (const Way& way : kWays) {
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(way.name) + ", " + target.name);
      TempCwd cwd;
      write_file(".join.1-1.part", "incomplete join");
      if (target.make != nullptr) target.make();
      const fs::file_status before = fs::symlink_status("to.mp4");
      const std::string bytes_before = bytes_of("to.mp4");

      const StepOutcome outcome =
          rename_without_replacing_once(".join.1-1.part", "to.mp4", way.first);

      if (target.taken) {
        EXPECT_EQ(outcome.error, std::errc::file_exists) << outcome.error.message();
        EXPECT_EQ(fs::symlink_status("to.mp4").type(), before.type());
        EXPECT_EQ(bytes_of("to.mp4"), bytes_before);
        EXPECT_EQ(read_file(".join.1-1.part"), "incomplete join") << "the join stays, to be kept";
      } else {
        EXPECT_FALSE(outcome.error) << outcome.error.message();
        EXPECT_EQ(read_file("to.mp4"), "incomplete join");
        EXPECT_EQ(names_in("."), std::vector<std::string>{"to.mp4"}) << "no second name left";
      }
    }
  }
}

// A rename that cannot be made is a failure of its own, never taken for a name in use.
TEST(NoReplace, AFailureIsNotTakenForANameInUse) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    TempCwd cwd;
    const StepOutcome outcome =
        rename_without_replacing_once(".never-written.1-1.part", "to.mp4", way.first);
    EXPECT_TRUE(outcome.error);
    EXPECT_NE(outcome.error, std::errc::file_exists) << outcome.error.message();
    EXPECT_EQ(names_in("."), std::vector<std::string>{});
  }
}

// The whole step, with its tries while the file is held, as the merge uses it.
TEST(NoReplace, TheWholeStepLeavesAFileThatAppearedAfterALookAsItWas) {
  TempCwd cwd;
  write_file(".join.1-1.part", "incomplete join");
  ASSERT_FALSE(fs::exists("to.mp4"));
  write_file("to.mp4", "another instance's whole video");
  EXPECT_EQ(rename_without_replacing(".join.1-1.part", "to.mp4").error, std::errc::file_exists);
  EXPECT_EQ(read_file("to.mp4"), "another instance's whole video");
  fs::remove("to.mp4");
  EXPECT_FALSE(rename_without_replacing(".join.1-1.part", "to.mp4").error);
  EXPECT_EQ(read_file("to.mp4"), "incomplete join");
}

}  // namespace
}  // namespace vget
