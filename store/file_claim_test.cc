/*
 * Exercises temporary names, claims on them and the clearing-up that relies on both. A name has to
 * look temporary and its file has to be unclaimed before it may go, so the tests check the name
 * rules first, then the lock, then a whole directory.
 */
#include "store/file_claim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/leftovers.h"
#include "store/test_files.h"
#include "store/working_tree.h"

namespace vget {
namespace {

TEST(TemporaryName, TellsWorkInProgressFromFinishedFiles) {
  EXPECT_TRUE(is_temporary_name(temporary_name("12.ts")));
  EXPECT_TRUE(is_temporary_name(temporary_name("merge")));
  EXPECT_TRUE(is_temporary_name(".merge.8123456789-12.part"));
  // The unique part is the two digit runs joined by a dash just before ".part"; the stem ahead of
  // it may hold dots itself, as "a.b.c" does below.
  EXPECT_EQ(temporary_unique_part(".merge.8123456789-12.part"), "8123456789-12");
  EXPECT_EQ(temporary_unique_part(".a.b.c.1-2.part"), "1-2");
  // Near misses: no stem, no dash, a letter among the digits, an empty run on either side, no
  // leading dot, or text after ".part".
  for (const char* name : {"12.ts", "title.mp4", ".part", "..1-2.part", ".merge.12.part",
                           ".merge.a1-2.part", ".merge.1-.part", ".merge.-1.part", "merge.1-2.part",
                           ".merge.1-2.part.mp4", "x.merge.1-2.part"}) {
    EXPECT_FALSE(is_temporary_name(name)) << name;
    EXPECT_FALSE(temporary_unique_part(name)) << name;
  }
}

TEST(FileClaim, AClaimedFileStaysAndIsRemovableOnceReleased) {
  TempCwd cwd;
  const std::string path = temporary_name("merge");
  {
    const FileClaim claim(path);
    ASSERT_TRUE(std::filesystem::exists(path));
    // The writer's own handle beside the claim, as while a file is being written.
    std::ofstream out(path, std::ios::binary);
    out << "half";
    out.close();
    // The writer's stream is closed by now, so the claim alone causes the refusal, even within one
    // process.
    EXPECT_FALSE(remove_if_unclaimed(path));
    EXPECT_TRUE(std::filesystem::exists(path));
    // The writer renames and removes its file while it holds the claim.
    std::filesystem::rename(path, "renamed.part");
    // Renamed back so that the checks after the scope find the file under its first name.
    std::filesystem::rename("renamed.part", path);
  }
  EXPECT_EQ(read_file(path), "half");
  EXPECT_TRUE(remove_if_unclaimed(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(remove_if_unclaimed(path));
}

// Claiming opens or creates without truncating.
TEST(FileClaim, ClaimingAnExistingFileKeepsItsBytes) {
  TempCwd cwd;
  write_file("a.part", "bytes");
  const FileClaim claim("a.part");
  EXPECT_EQ(read_file("a.part"), "bytes");
}

#ifdef _WIN32
// Windows: a file another program writes without sharing removal (as the C runtime opens
// files) is in use, claimed or not.
TEST(FileClaim, AFileOpenForWritingElsewhereIsNotRemoved) {
  TempCwd cwd;
  std::ofstream out("x.part", std::ios::binary);
  out << "busy";
  // Flushing leaves the handle open, which is what blocks removal here.
  out.flush();
  EXPECT_FALSE(remove_if_unclaimed("x.part"));
  out.close();
  EXPECT_TRUE(remove_if_unclaimed("x.part"));
}
#endif

TEST(Leftovers, OnlyUnclaimedTemporaryFilesAreRemoved) {
  TempCwd cwd;
  std::filesystem::create_directory("mp4");
  // This name and `busy` come from the same argument and must differ, or the counts below would
  // not hold.
  const std::string left1 = temporary_name("merge");
  const std::string left2 = ".12.ts.42-7.part";
  const std::string busy = temporary_name("merge");
  for (const auto& name : {left1, left2, busy}) write_file("mp4/" + name, "x");
  write_file("mp4/title.mp4", "video");
  write_file("mp4/.hidden", "mine");
  write_file("mp4/.x.1-2.part.keep", "mine");
  // A directory whose name fits the temporary pattern has to stay.
  std::filesystem::create_directory("mp4/.9.1-2.part");
  const FileClaim claim("mp4/" + busy);

  // The two are left1 and left2; busy is claimed and the rest are not temporary files.
  EXPECT_EQ(remove_leftover_files("mp4/"), 2u);
  std::vector<std::string> expected = {".9.1-2.part", ".hidden", ".x.1-2.part.keep", busy,
                                       "title.mp4"};
  // The place of `busy` depends on its generated digits, so the order is worked out at run time.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in("mp4"), expected);
  // A directory that does not exist counts as nothing removed.
  EXPECT_EQ(remove_leftover_files("absent/"), 0u);
}

}  // namespace
}  // namespace vget
