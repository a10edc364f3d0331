#include "store/b_hebin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "store/test_files.h"

namespace vget {
namespace {

class BHebinTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories("m3u8/1700000000"); }
  void segment(const std::string& name, const std::string& bytes) {
    write_file("m3u8/1700000000/" + name, bytes);
  }
  static constexpr char kDir[] = "m3u8/1700000000/";
  TempCwd cwd_;
};

TEST_F(BHebinTest, JoinsInNumericOrderWithoutFillerForGaps) {
  segment("10.ts", "ten|");
  segment("2.ts", "two|");
  segment("1.ts", "one|");
  segment("100.ts", "hundred|");
  ::testing::internal::CaptureStderr();
  b_hebin(kDir, "mp4/title.mp4");
  const std::string progress = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file("mp4/title.mp4"), "one|two|ten|hundred|");
  // Standard error is a file while captured: one plain line, no carriage returns.
  EXPECT_EQ(progress, "merged 4/4\n");
}

TEST_F(BHebinTest, HugeNumbersAndLeadingZerosCountByValue) {
  segment("99999999999999999999999.ts", "huge|");
  segment("100.ts", "100|");
  segment("007.ts", "7|");
  segment("8.ts", "8|");
  segment("0.ts", "0|");
  b_hebin(kDir, "mp4/title.mp4");
  EXPECT_EQ(read_file("mp4/title.mp4"), "0|7|8|100|huge|");
}

TEST_F(BHebinTest, KeepsSegmentBytesExactly) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  segment("1.ts", binary);
  segment("2.ts", std::string("\r\n\0\x1a", 4));
  b_hebin(kDir, "mp4/title.mp4");
  EXPECT_EQ(read_file("mp4/title.mp4"), binary + std::string("\r\n\0\x1a", 4));
}

TEST_F(BHebinTest, EmptyDirectoryGivesEmptyOutput) {
  b_hebin(kDir, "mp4/title.mp4");
  EXPECT_TRUE(std::filesystem::is_regular_file("mp4/title.mp4"));
  EXPECT_EQ(std::filesystem::file_size("mp4/title.mp4"), 0u);
}

TEST_F(BHebinTest, ExistingOutputIsReplaced) {
  std::filesystem::create_directory("mp4");
  write_file("mp4/title.mp4", "an older and much longer output file");
  segment("1.ts", "new");
  b_hebin(kDir, "mp4/title.mp4");
  EXPECT_EQ(read_file("mp4/title.mp4"), "new");
}

TEST_F(BHebinTest, MissingDirectoryFailsNamingItAndLeavesOutputUntouched) {
  std::filesystem::create_directory("mp4");
  write_file("mp4/title.mp4", "previous");
  try {
    b_hebin("m3u8/1699999999/", "mp4/title.mp4");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("m3u8/1699999999/"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_file("mp4/title.mp4"), "previous");
}

TEST_F(BHebinTest, BadNameFailsBeforeTheOutputIsTouched) {
  std::filesystem::create_directory("mp4");
  write_file("mp4/title.mp4", "previous");
  segment("1.ts", "one");
  segment("a.ts", "stray");
  try {
    b_hebin(kDir, "mp4/title.mp4");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("a.ts"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(kDir), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_file("mp4/title.mp4"), "previous");
  EXPECT_THROW(b_hebin(kDir, "mp4/other.mp4"), SegmentNameError);
  EXPECT_FALSE(std::filesystem::exists("mp4/other.mp4"));
}

TEST_F(BHebinTest, CreatesTheOutputDirectory) {
  segment("1.ts", "x");
  ASSERT_FALSE(std::filesystem::exists("mp4"));
  b_hebin(kDir, "mp4/title.mp4");
  EXPECT_EQ(read_file("mp4/title.mp4"), "x");
}

TEST_F(BHebinTest, UnreadableSegmentFailsNamingIt) {
  std::filesystem::create_directory("m3u8/1700000000/2.ts");  // a directory, not a file
  segment("1.ts", "one");
  try {
    b_hebin(kDir, "mp4/title.mp4");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("m3u8/1700000000/2.ts"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vget
