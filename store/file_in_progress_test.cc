#include "store/file_in_progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/leftovers.h"
#include "store/test_files.h"
#include "store/working_tree.h"

namespace vget {
namespace {

TEST(KeptName, PutsTheTemporaryNamesUniquePartBeforeTheExtension) {
  struct Case {
    const char* final_path;
    const char* expected;
  };
  for (const Case& c : {Case{"mp4/T.mp4", "mp4/T.8123-4.mp4"},
                        Case{"mp4/Episode 1.5.mp4", "mp4/Episode 1.5.8123-4.mp4"},
                        Case{"mp4/T", "mp4/T.8123-4"}, Case{"m.d/T", "m.d/T.8123-4"},
                        Case{"T.mp4", "T.8123-4.mp4"}}) {
    EXPECT_EQ(kept_name(c.final_path, "mp4/.merge.8123-4.part"), c.expected) << c.final_path;
  }
}

// A kept file must outlive the next job's clearing up, which removes unclaimed files of the
// temporary shape.
TEST(FileInProgress, AKeptFileGetsALastingNameThatClearingUpLeaves) {
  TempCwd cwd;
  std::filesystem::create_directory("mp4");
  std::string kept;
  {
    FileInProgress file("mp4/T.mp4", "merge");
    write_file(file.temporary(), "joined");
    kept = file.keep();
    EXPECT_EQ(kept, kept_name("mp4/T.mp4", file.temporary()));
  }
  remove_leftover_files("mp4/");
  EXPECT_EQ(names_in("mp4"), std::vector<std::string>{kept.substr(4)});
  EXPECT_EQ(read_file(kept), "joined");
}

TEST(FileInProgress, AKeptFileThatCannotBeRenamedStaysUnderItsTemporaryName) {
  TempCwd cwd;
  std::filesystem::create_directory("mp4");
  FileInProgress file("mp4/T.mp4", "merge");
  write_file(file.temporary(), "joined");
  // A directory in the way of the lasting name.
  std::filesystem::create_directory(kept_name("mp4/T.mp4", file.temporary()));
  EXPECT_EQ(file.keep(), file.temporary());
  EXPECT_EQ(read_file(file.temporary()), "joined");
}

}  // namespace
}  // namespace vget
