#include "store/file_in_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "store/leftovers.h"
#include "store/test_files.h"
#include "store/working_tree.h"

namespace vget {
namespace {

TEST(KeptName, PutsTheTemporaryNamesUniquePartBeforeTheExtensionThenAfterKept) {
  struct Case {
    const char* final_path;
    std::vector<std::string> expected;
  };
  for (const Case& c :
       {Case{"mp4/T.mp4", {"mp4/T.8123-4.mp4", "mp4/kept-8123-4.mp4"}},
        Case{"mp4/Episode 1.5.mp4", {"mp4/Episode 1.5.8123-4.mp4", "mp4/kept-8123-4.mp4"}},
        Case{"mp4/T", {"mp4/T.8123-4", "mp4/kept-8123-4"}},
        Case{"m.d/T", {"m.d/T.8123-4", "m.d/kept-8123-4"}},
        Case{"T.mp4", {"T.8123-4.mp4", "kept-8123-4.mp4"}}}) {
    EXPECT_EQ(kept_names(c.final_path, "mp4/.merge.8123-4.part"), c.expected) << c.final_path;
  }
}

// A kept file must outlive the next job's clearing up, which removes unclaimed files of the
// temporary shape; so it is kept under the first lasting name that can be made, or not at all.
TEST(FileInProgress, AKeptFileGetsTheFirstLastingNameThatCanBeMadeOrIsNotKept) {
  struct Case {
    const char* name;
    std::string final_path;
    int names_in_the_way;  // how many of the kept names a directory takes
    int expected;          // which kept name it gets, -1 for none
  };
  // "<title>.mp4" fits in 255 bytes; "<title>.<tag>-<n>.mp4" cannot.
  const std::string long_title = "mp4/" + std::string(248, 't') + ".mp4";
  for (const Case& c : {Case{"short title", "mp4/T.mp4", 0, 0},
                        Case{"title too long for the lasting name", long_title, 0, 1},
                        Case{"lasting name taken by a directory", "mp4/T.mp4", 1, 1},
                        Case{"both names taken by directories", "mp4/T.mp4", 2, -1}}) {
    SCOPED_TRACE(c.name);
    TempCwd cwd;
    std::filesystem::create_directory("mp4");
    std::vector<std::string> in_the_way;
    std::optional<std::string> kept;
    std::vector<std::string> names;
    {
      FileInProgress file(c.final_path, "merge");
      write_file(file.temporary(), "joined");
      names = kept_names(c.final_path, file.temporary());
      for (int i = 0; i < c.names_in_the_way; ++i) {
        std::filesystem::create_directory(names[static_cast<std::size_t>(i)]);
        in_the_way.push_back(names[static_cast<std::size_t>(i)].substr(4));
      }
      kept = file.keep();
    }
    remove_leftover_files("mp4/");
    if (c.expected < 0) {
      EXPECT_EQ(kept, std::nullopt);
      EXPECT_EQ(names_in("mp4"), in_the_way) << "not kept, so not left under a temporary name";
      continue;
    }
    ASSERT_EQ(kept, names[static_cast<std::size_t>(c.expected)]);
    std::vector<std::string> expected_names = in_the_way;
    expected_names.push_back(kept->substr(4));
    std::sort(expected_names.begin(), expected_names.end());
    EXPECT_EQ(names_in("mp4"), expected_names);
    EXPECT_EQ(read_file(*kept), "joined");
  }
}

// Another instance may put its file at the final name while this one writes: taking the name
// only while free leaves that file as it was, and this one is kept beside it.
TEST(FileInProgress, AFileThatAppearsAtTheFinalNameStaysAndTheNewOneIsKeptBeside) {
  TempCwd cwd;
  std::filesystem::create_directory("mp4");
  std::optional<std::string> kept;
  {
    FileInProgress file("mp4/T.mp4", "merge");
    write_file(file.temporary(), "incomplete join");
    write_file("mp4/T.mp4", "another instance's whole video");
    EXPECT_EQ(file.put_in_place_if_free().error, std::errc::file_exists);
    kept = file.keep();
  }
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(read_file("mp4/T.mp4"), "another instance's whole video");
  EXPECT_EQ(read_file(*kept), "incomplete join");
  EXPECT_EQ(names_in("mp4").size(), 2u);
}

}  // namespace
}  // namespace vget
