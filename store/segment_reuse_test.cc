#include "store/segment_reuse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/test_files.h"
#include "store/working_tree.h"

namespace vget {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// As on FAT and exFAT, which have no hard links.
void no_link(const fs::path&, const fs::path&, std::error_code& error) {
  error = std::make_error_code(std::errc::operation_not_supported);
}

std::string segment_bytes() {
  std::string bytes;
  // Larger than one piece of the copy, with every byte value.
  for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
    bytes.push_back(static_cast<char>(i * 7 + i / 251));
  return bytes;
}

struct ReuseCase {
  const char* what;
  LinkFunction link;
  bool linked;
};

TEST(SegmentReuse, TheSameBytesUnderTheSameNameByLinkOrByCopyTheEarlierFileUnchanged) {
  const std::string bytes = segment_bytes();
  for (const ReuseCase& c :
       {ReuseCase{"hard link", hard_link, true}, ReuseCase{"copy", no_link, false}}) {
    SCOPED_TRACE(c.what);
    TempCwd cwd;
    fs::create_directories("m3u8/100");
    fs::create_directories("m3u8/200");
    write_file("m3u8/100/7.ts", bytes);
    EXPECT_EQ(reuse_segment("m3u8/100/", "m3u8/200/", "7.ts", c.link), bytes.size());
    EXPECT_EQ(read_file("m3u8/200/7.ts"), bytes);
    EXPECT_EQ(read_file("m3u8/100/7.ts"), bytes);
    EXPECT_THAT(names_in("m3u8/100"), ElementsAre("7.ts"));
    EXPECT_THAT(names_in("m3u8/200"), ElementsAre("7.ts"));
    // A link shares the bytes, a copy does not (the C runtime of MinGW always counts one link,
    // so this shows it on every platform).
    std::ofstream(fs::path("m3u8/100/7.ts"), std::ios::binary | std::ios::app) << "more";
    EXPECT_EQ(read_file("m3u8/200/7.ts").size(), bytes.size() + (c.linked ? 4 : 0));
  }
}

TEST(SegmentReuse, OnlyAStoredRegularFileIsTakenOverAndAFailureLeavesNothing) {
  TempCwd cwd;
  fs::create_directories("m3u8/100/5.ts");  // a directory under a segment's name
  fs::create_directories("m3u8/200");
  write_file("m3u8/100/1.ts", ts_packets(1));
  // An empty answer that an earlier version of the program stored: no segment.
  write_file("m3u8/100/4.ts", "");
#ifndef _WIN32
  // Only a file the earlier job stored itself, never what a link there points to.
  fs::create_symlink("1.ts", "m3u8/100/3.ts");
#endif
  EXPECT_TRUE(has_segment("m3u8/100/", "1.ts", VideoFormat::ts));
  // "": an address without a segment number; "2.ts": never stored or gone since.
  for (const char* name : {"", "2.ts", "3.ts", "4.ts", "5.ts"}) {
    EXPECT_FALSE(has_segment("m3u8/100/", name, VideoFormat::ts)) << name;
    EXPECT_THROW(reuse_segment("m3u8/100/", "m3u8/200/", name, hard_link), Failure) << name;
  }
  // Neither a link nor a copy can be made where the job's directory is missing.
  for (LinkFunction link : {hard_link, no_link}) {
    EXPECT_THROW(reuse_segment("m3u8/100/", "m3u8/300/", "1.ts", link), Failure);
  }
  EXPECT_TRUE(names_in("m3u8/200").empty());
  EXPECT_THAT(names_in("m3u8"), ElementsAre("100", "200"));
  EXPECT_TRUE(read_file("m3u8/100/1.ts") == ts_packets(1));
}

// What older versions stored as segments: only video from its first byte to its last counts.
TEST(SegmentReuse, OnlyAFileThatIsVideoIsASegment) {
  TempCwd cwd;
  fs::create_directories("m3u8/100");
  std::string random(100000, '\0');
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(i * 131 + i / 7);
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  struct Case {
    const char* name;
    std::string bytes;
    VideoFormat format;
    bool segment;
  };
  const Case cases[] = {
      {"0.ts", ts_packets(2000), VideoFormat::ts, true},
      {"1.ts", R"({"error":"token expired","code":403})", VideoFormat::ts, false},
      {"2.ts", random, VideoFormat::ts, false},
      {"3.ts", "<html><body>Sign in</body></html>", VideoFormat::ts, false},
      // A disguise was dropped before storing: a file with one was never stored by a download.
      {"4.ts", png + ts_packets(10), VideoFormat::ts, false},
      {"5.ts", ts_packets(10) + "cut", VideoFormat::ts, false},
      {"6.m4s", fmp4_fragment(), VideoFormat::fmp4, true},
      {"7.m4s", ts_packets(10), VideoFormat::fmp4, false},
  };
  for (const Case& c : cases) write_file(fs::path("m3u8/100") / c.name, c.bytes);
  for (const Case& c : cases) {
    EXPECT_EQ(has_segment("m3u8/100/", c.name, c.format), c.segment) << c.name;
  }
}

}  // namespace
}  // namespace vget
