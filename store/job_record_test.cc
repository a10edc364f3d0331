#include "store/job_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/test_files.h"
#include "store/working_tree.h"

namespace vget {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> addresses(const std::string& base, int count, const std::string& query) {
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) {
    urls.push_back(base + "hls-720p" + std::to_string(i) + ".ts" + query);
  }
  return urls;
}

constexpr char kPage[] = "https://a.test/watch?v=1";

// A record's text as the program writes it, named as a job of that list names its files.
std::string written_record(std::string_view page, const std::vector<std::string>& ts_list) {
  std::filesystem::create_directories("m3u8");
  write_job_record("written", page, ts_list, choose_segment_naming(ts_list));
  std::string text = read_file("m3u8/written.m3u8");
  std::filesystem::remove("m3u8/written.m3u8");
  return text;
}

// Whether a job of `page` and `ts_list` (named as the program names it) goes on from the job
// whose record is `text`.
bool goes_on_from(const std::string& text, std::string_view page,
                  const std::vector<std::string>& ts_list) {
  std::filesystem::create_directories("m3u8");
  write_file("m3u8/1000.m3u8", text);
  return find_earlier_job(page, ts_list, choose_segment_naming(ts_list), "9000") == "1000";
}

TEST(JobRecord, IsAMediaPlaylistOfTheAddressesWithEachFilesName) {
  TempCwd cwd;
  std::filesystem::create_directory("m3u8");
  const std::vector<std::string> ts_list = {"https://a.test/v/hls-720p0.ts?token=x&e=1",
                                            "https://a.test/v/seg-1.ts",
                                            "https://a.test/视频/p-abcde12.ts#t"};
  const std::string head =
      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
      "#EXT-X-PLAYLIST-TYPE:VOD\n#VGET-RECORD:2\n#VGET-PAGE:https://a.test/watch?v=1\n";
  write_job_record("1000", kPage, ts_list, SegmentNaming::by_address);
  EXPECT_EQ(read_file("m3u8/1000.m3u8"),
            head +
                "#VGET-BASE:https://a.test/\n"
                "#EXTINF:10,\n#VGET-SEGMENT:0.ts\nv/hls-720p0.ts?token=x&e=1\n"
                "#EXTINF:10,\n#VGET-SEGMENT:\nv/seg-1.ts\n"
                "#EXTINF:10,\n#VGET-SEGMENT:12.ts\n视频/p-abcde12.ts#t\n"
                "#EXT-X-ENDLIST\n");
  // By position, an entry without a name stays without one.
  write_job_record("1001", kPage, ts_list, SegmentNaming::by_position);
  EXPECT_EQ(read_file("m3u8/1001.m3u8"),
            head +
                "#VGET-BASE:https://a.test/\n"
                "#EXTINF:10,\n#VGET-SEGMENT:0.ts\nv/hls-720p0.ts?token=x&e=1\n"
                "#EXTINF:10,\n#VGET-SEGMENT:\nv/seg-1.ts\n"
                "#EXTINF:10,\n#VGET-SEGMENT:2.ts\n视频/p-abcde12.ts#t\n"
                "#EXT-X-ENDLIST\n");
  write_job_record("1002", kPage, {}, SegmentNaming::by_address);
  EXPECT_EQ(read_file("m3u8/1002.m3u8"), head + "#EXT-X-ENDLIST\n");

  // An address a playlist line cannot hold is refused rather than written wrong.
  for (const char* bad : {"", "#https://a.test/1.ts", "https://a.test/1.ts\n#EXT-X-ENDLIST",
                          "https://a.test/1.ts\r"}) {
    EXPECT_THROW(write_job_record("2000", kPage, {bad}, SegmentNaming::by_address), Failure) << bad;
  }
  EXPECT_THAT(names_in("m3u8"), ElementsAre("1000.m3u8", "1001.m3u8", "1002.m3u8"));
}

// A typed line can hold any byte but a line feed (a carriage return or a NUL inside it, text
// that is not UTF-8): the page's line holds none of them, and they read back exactly.
TEST(JobRecord, AnyPageAddressStaysOnItsLineAndIsFoundByteForByte) {
  TempCwd cwd;
  const std::vector<std::string> one = {"https://a.test/v/hls-720p0.ts"};
  const std::string plain = written_record(kPage, one);
  const std::vector<std::string> pages = {
      "https://a.test/w?v=1\r#EXT-X-ENDLIST\rhttps://b.test/0.ts",
      "https://a.test/w?v=1\n#EXT-X-ENDLIST\n",
      std::string("https://a.test/\0w\x01\x1b[2J\x7f", 22),
      "https://a.test/w?v=%0A%25%zz%",
      "https://例子.测试/w?v=\xff\xfe\xc3",
      "https://a.test/w x\t",
      "https",
  };
  for (const std::string& page : pages) {
    const std::string text = written_record(page, one);
    const std::size_t at = text.find("#VGET-PAGE:");
    ASSERT_NE(at, std::string::npos);
    const std::string line = text.substr(at, text.find('\n', at) - at);
    for (const char c : line) {
      EXPECT_TRUE(c > 0x20 && c < 0x7f) << ::testing::PrintToString(line);
    }
    // Only the page's line differs from the record of a plain page.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::count(plain.begin(), plain.end(), '\n'));
    EXPECT_TRUE(goes_on_from(text, page, one)) << ::testing::PrintToString(page);
    EXPECT_FALSE(goes_on_from(text, page.substr(0, page.size() - 1), one))
        << ::testing::PrintToString(page);
    EXPECT_FALSE(goes_on_from(text, page + "\n", one)) << ::testing::PrintToString(page);
  }
}

struct ReadCase {
  const char* what;
  std::string text;
  std::size_t entries_now;
  bool accepted;
};

// Hand-made and damaged files, read the way a job reads them: a job goes on only from a whole
// record of this version, of its page and video.
TEST(JobRecord, OnlyWholeRecordsOfThisProgramAreGoneOnFrom) {
  TempCwd cwd;
  const std::string head = "#EXTM3U\n#VGET-RECORD:2\n#VGET-PAGE:https://a.test/w\n";
  const auto entry = [](int i) {
    const std::string n = std::to_string(i);
    return "#EXTINF:10,\n#VGET-SEGMENT:" + n + ".ts\nhttps://a.test/p" + n + ".ts\n";
  };
  const std::string one = entry(0);
  const std::string end = "#EXT-X-ENDLIST\n";
  const std::string whole = head + entry(0) + entry(1) + entry(2) + end;
  const std::vector<ReadCase> cases = {
      {"minimal", head + one + end, 1, true},
      {"three entries", whole, 3, true},
      {"line ends of a Windows editor",
       "#EXTM3U\r\n#VGET-RECORD:2\r\n#VGET-PAGE:https://a.test/w\r\n#VGET-SEGMENT:0.ts\r\n"
       "https://a.test/p0.ts\r\n#EXT-X-ENDLIST\r\n",
       1, true},
      {"no final line end", head + one + "#EXT-X-ENDLIST", 1, true},
      {"other tags and comments between", head + "# note\n#EXT-X-BYTERANGE:5\n\n" + one + end, 1,
       true},
      {"comments before the page",
       "#EXTM3U\r\n#VGET-RECORD:2\r\n# note\r\n#VGET-PAGE:https://a.test/w\r\n" + one + end, 1,
       true},
      // The first lines are read by the same rules as the whole record.
      {"the version after the page",
       "#EXTM3U\n#VGET-PAGE:https://a.test/w\n#VGET-RECORD:2\n" + one + end, 1, true},
      {"the page beyond the first lines",
       "#EXTM3U\n#VGET-RECORD:2\n" + std::string(5000, '#') + "\n#VGET-PAGE:https://a.test/w\n" +
           one + end,
       1, false},
      {"empty", "", 1, false},
      {"cut before its end", whole.substr(0, whole.size() / 2), 3, false},
      {"cut after a name", head + "#VGET-SEGMENT:0.ts\n" + end, 1, false},
      {"no header", "#VGET-RECORD:2\n#VGET-PAGE:https://a.test/w\n" + one + end, 1, false},
      {"header not first", "\n" + head + one + end, 1, false},
      {"another program's playlist", "#EXTM3U\n#EXTINF:10,\nhttps://a.test/p0.ts\n" + end, 1,
       false},
      {"a newer record version",
       "#EXTM3U\n#VGET-RECORD:3\n#VGET-PAGE:https://a.test/w\n" + one + end, 1, false},
      // Written before records held the page: another page's may have had the same segments.
      {"an older record without the page", "#EXTM3U\n#VGET-RECORD:1\n" + one + end, 1, false},
      {"no page", "#EXTM3U\n#VGET-RECORD:2\n" + one + end, 1, false},
      {"page after the first entry",
       "#EXTM3U\n#VGET-RECORD:2\n" + one + "#VGET-PAGE:https://a.test/w\n" + end, 1, false},
      {"two pages", head + "#VGET-PAGE:https://a.test/w\n" + one + end, 1, false},
      {"page not as written",
       "#EXTM3U\n#VGET-RECORD:2\n#VGET-PAGE:https://a.test/w x\n" + one + end, 1, false},
      {"page escape cut", "#EXTM3U\n#VGET-RECORD:2\n#VGET-PAGE:https://a.test/%0\n" + one + end, 1,
       false},
      {"page escape of a plain character",
       "#EXTM3U\n#VGET-RECORD:2\n#VGET-PAGE:https://a.test/%41\n" + one + end, 1, false},
      {"address without a name", head + "#EXTINF:10,\nhttps://a.test/p0.ts\n" + end, 1, false},
      {"two names for one address", head + "#VGET-SEGMENT:0.ts\n" + one + end, 1, false},
      {"more after the end", head + one + end + "https://a.test/p1.ts\n", 1, false},
      {"more entries than the job has", whole, 2, false},
      {"fewer entries than the job has", whole, 4, false},
      {"entries after a base", head + "#VGET-BASE:https://a.test/\n" + one + end, 1, true},
      {"base before the page",
       "#EXTM3U\n#VGET-RECORD:2\n#VGET-BASE:https://a.test/\n#VGET-PAGE:https://a.test/w\n" + one +
           end,
       1, false},
      {"two bases", head + "#VGET-BASE:https://a.test/\n#VGET-BASE:https://a.test/\n" + one + end,
       1, false},
      {"base after an entry", head + one + "#VGET-BASE:https://a.test/\n" + end, 1, false},
      {"base that is no address's start", head + "#VGET-BASE:a.test/\n" + one + end, 1, false},
      {"binary garbage", std::string("\x00\xff\x1b#EXTM3U\n\x80\n", 11), 1, false},
  };
  for (const ReadCase& c : cases) {
    std::vector<std::string> now;
    for (std::size_t i = 0; i < c.entries_now; ++i) {
      now.push_back("https://a.test/p" + std::to_string(i) + ".ts");
    }
    EXPECT_EQ(goes_on_from(c.text, "https://a.test/w", now), c.accepted) << c.what;
  }
}

// Whole addresses (as older records hold them) and entries relative to a base read the same.
TEST(JobRecord, EntriesReadAfterTheBaseUnlessTheyAreAddressesOfTheirOwn) {
  TempCwd cwd;
  const std::string head = "#EXTM3U\n#VGET-RECORD:2\n#VGET-PAGE:https://a.test/w\n";
  const std::string text = head +
                           "#VGET-BASE:https://a.test/v/\n#VGET-SEGMENT:0.ts\nhls-720p0.ts?t=1\n"
                           "#VGET-SEGMENT:\nhttps://b.test/x.ts\n#VGET-SEGMENT:\nsub/x.ts\n"
                           "#EXT-X-ENDLIST\n";
  EXPECT_TRUE(goes_on_from(
      text, "https://a.test/w",
      {"https://a.test/v/hls-720p0.ts?t=2", "https://b.test/x.ts", "https://a.test/v/sub/x.ts"}));
  EXPECT_FALSE(goes_on_from(text, "https://a.test/w",
                            {"https://a.test/v/hls-720p0.ts?t=2",
                             "https://a.test/v/https://b.test/x.ts", "https://a.test/v/sub/x.ts"}));
  EXPECT_FALSE(goes_on_from(
      text, "https://a.test/w",
      {"https://a.test/v/hls-720p0.ts?t=2", "https://b.test/x.ts", "https://a.test/sub/x.ts"}));
}

// Each list is written and found again, whatever its addresses share, and not for a list whose
// last address differs; a long shared start is written once, so the record stays within twice
// the playlist the addresses came from.
TEST(JobRecord, AnyListIsFoundAgainAndALongSharedStartIsWrittenOnce) {
  TempCwd cwd;
  const std::string long_base = "https://a.test/" + std::string(4096, 'p') + "/";
  const std::string v = "https://a.test/v/";
  const std::vector<std::vector<std::string>> lists = {
      addresses(long_base, 2000, ""),
      addresses(long_base, 3, "?t=" + std::string(5000, 't')),
      {v + "1.ts"},
      // Another host: only the scheme is shared.
      {v + "1.ts", "https://b.test/2.ts", v + "3.ts"},
      // What follows the shared start would read as an address, a comment or nothing.
      {v + "1.ts?back=https://a.test/", v + "#t", v, v + "2.ts"},
      // Nothing shared, or no scheme: written whole.
      {"myhttpseg.ts", v + "1.ts"},
      {"a.test/v/1.ts", "a.test/v/2.ts"},
      {v + "视频/1.ts", v + "视频/2.ts"},
  };
  for (const auto& list : lists) {
    const std::string text = written_record(kPage, list);
    EXPECT_TRUE(goes_on_from(text, kPage, list)) << list.front();
    std::vector<std::string> other = list;
    other.back() = std::string(address_without_query(other.back())) + "x";
    EXPECT_FALSE(goes_on_from(text, kPage, other)) << list.front();
  }
  std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n";
  for (int i = 0; i < 2000; ++i) playlist += "#EXTINF:4.0,\nhls-720p" + std::to_string(i) + ".ts\n";
  playlist += "#EXT-X-ENDLIST\n";
  EXPECT_LE(written_record(kPage, lists.front()).size(), 2 * playlist.size());
}

struct MatchCase {
  const char* what;
  std::vector<std::string> earlier;
  std::vector<std::string> now;
  bool same;
};

TEST(JobRecord, SameVideoWhenEveryAddressAgreesUpToItsQueryAndEveryNameAgrees) {
  TempCwd cwd;
  const std::string v = "https://a.test/v/";
  const auto three = addresses(v, 3, "");
  // Named by position: the same file names in two directories.
  const auto parts = [&v](const std::string& query) {
    return std::vector<std::string>{v + "part1/p0.ts" + query, v + "part1/p1.ts" + query,
                                    v + "part2/p0.ts" + query, v + "part2/p1.ts" + query};
  };
  // Named by position: told apart only by the query.
  const auto by_query = [&v](const std::string& a, const std::string& b) {
    return std::vector<std::string>{v + "p0.ts?n=" + a, v + "p0.ts?n=" + b};
  };
  const std::vector<MatchCase> cases = {
      {"identical", three, three, true},
      {"new tokens", addresses(v, 3, "?token=a"), addresses(v, 3, "?token=b"), true},
      {"token added", three, addresses(v, 3, "?token=b"), true},
      {"other fragment", addresses(v, 3, "#a"), addresses(v, 3, "#b"), true},
      {"both empty", {}, {}, true},
      {"other directory", three, addresses("https://a.test/w/", 3, ""), false},
      {"other host", three, addresses("https://b.test/v/", 3, ""), false},
      {"other scheme", three, addresses("http://a.test/v/", 3, ""), false},
      {"one more segment now", three, addresses(v, 4, ""), false},
      {"one segment fewer now", three, addresses(v, 2, ""), false},
      {"order changed", three, {three[1], three[0], three[2]}, false},
      {"path differs after a query",
       {v + "0.ts?a", v + "p1.ts"},
       {v + "0.ts?b", v + "p2.ts"},
       false},
      // The same path with another query naming another segment number: another file name.
      {"query changes the name", {v + "seg?p-abcde1.ts"}, {v + "seg?p-abcde2.ts"}, false},
      {"empty earlier record", {}, three, false},
      {"by position, new tokens", parts("?t=a"), parts("?t=b"), true},
      {"by position, directories swapped",
       parts(""),
       {parts("")[2], parts("")[3], parts("")[0], parts("")[1]},
       false},
      {"by the query, the same addresses", by_query("1", "2"), by_query("1", "2"), true},
      {"by the query, in another order", by_query("1", "2"), by_query("2", "1"), false},
      // The query is what tells them apart: a token in it cannot be told from the rest.
      {"by the query, a new token", by_query("1&t=a", "2&t=a"), by_query("1&t=b", "2&t=b"), false},
      {"the same address twice", {v + "p1.ts", v + "p1.ts"}, {v + "p1.ts", v + "p1.ts"}, true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(goes_on_from(written_record(kPage, c.earlier), kPage, c.now), c.same) << c.what;
  }
  EXPECT_EQ(address_without_query("https://a.test/v/1.ts?x#y"), "https://a.test/v/1.ts");
  EXPECT_EQ(address_without_query("https://a.test/v/1.ts#y?x"), "https://a.test/v/1.ts");
}

// The names in the record decide: files named by address are taken over by a job naming them
// by position only where each name is the same.
TEST(JobRecord, AnEarlierJobsFilesAreTakenOverOnlyUnderTheSameNames) {
  TempCwd cwd;
  std::filesystem::create_directory("m3u8");
  const auto from_zero = addresses("https://a.test/v/", 3, "");
  write_job_record("1000", kPage, from_zero, SegmentNaming::by_address);
  EXPECT_EQ(find_earlier_job(kPage, from_zero, SegmentNaming::by_position, "9000"), "1000");
  const std::vector<std::string> from_one = {"https://a.test/w/p1.ts", "https://a.test/w/p2.ts"};
  write_job_record("1100", kPage, from_one, SegmentNaming::by_address);
  EXPECT_EQ(find_earlier_job(kPage, from_one, SegmentNaming::by_position, "9000"), std::nullopt);
  EXPECT_EQ(find_earlier_job(kPage, from_one, SegmentNaming::by_address, "9000"), "1100");
}

TEST(JobRecord, TheNewestMatchingRecordBesideItsDirectoryIsFoundAndOthersPassedOver) {
  TempCwd cwd;
  namespace fs = std::filesystem;
  fs::create_directory("m3u8");
  const auto video = addresses("https://a.test/v/", 5, "?token=a");
  const auto other = addresses("https://a.test/w/", 5, "?token=a");
  const auto now = addresses("https://a.test/v/", 5, "?token=now");
  EXPECT_EQ(find_earlier_job(kPage, now, SegmentNaming::by_address, "9000"),
            std::nullopt);  // none yet

  write_job_record("1000", kPage, video, SegmentNaming::by_address);
  write_job_record("1200", kPage, video, SegmentNaming::by_address);
  write_job_record("900", kPage, video, SegmentNaming::by_address);  // fewer digits: older
  write_job_record("2000", kPage, other, SegmentNaming::by_address);
  EXPECT_THAT(names_in("m3u8"), ElementsAre("1000.m3u8", "1200.m3u8", "2000.m3u8", "900.m3u8"));
  EXPECT_EQ(read_file("m3u8/1200.m3u8"), written_record(kPage, video));
  EXPECT_EQ(find_earlier_job(kPage, now, SegmentNaming::by_address, "9000"), "1200");
  // The job asking is never its own earlier job.
  EXPECT_EQ(find_earlier_job(kPage, now, SegmentNaming::by_address, "1200"), "1000");

  // Newer files that are no usable record of this page and video are passed over without a word.
  write_file("m3u8/3000.m3u8", written_record(kPage, video).substr(0, 200));
  write_file("m3u8/3100.m3u8", std::string(4096, '\xff'));
  std::string huge = written_record(kPage, video);
  huge.insert(huge.find("#EXT-X-ENDLIST"), std::string(200 * 1024, '#') + "\n");
  write_file("m3u8/3200.m3u8", huge);
  fs::create_directory("m3u8/3300.m3u8");
  write_file("m3u8/x3400.m3u8", written_record(kPage, video));
  write_file("m3u8/3500.m3u8.txt", written_record(kPage, video));
  // The same segments under another page address, however close to this one.
  write_file("m3u8/3600.m3u8", written_record("https://a.test/watch?v=2", video));
  write_file("m3u8/3700.m3u8", written_record("https://a.test/watch?v=1 ", video));
  write_file("m3u8/3800.m3u8", written_record("https://a.test/watch?v=10", video));
  write_file("m3u8/3900.m3u8", written_record("https://a.test/watch?V=1", video));
  // A record written before records held the page address.
  std::string unpaged = written_record(kPage, video);
  unpaged.erase(unpaged.find("#VGET-PAGE:"), std::string("#VGET-PAGE:").size() + 25);
  unpaged.replace(unpaged.find("#VGET-RECORD:2"), 14, "#VGET-RECORD:1");
  write_file("m3u8/4000.m3u8", unpaged);
  EXPECT_EQ(find_earlier_job(kPage, now, SegmentNaming::by_address, "9000"), "1200");
  EXPECT_EQ(find_earlier_job(kPage, addresses("https://a.test/v/", 6, ""),
                             SegmentNaming::by_address, "9000"),
            std::nullopt);
  EXPECT_EQ(find_earlier_job("https://a.test/watch?v=2", now, SegmentNaming::by_address, "9000"),
            "3600");
  EXPECT_EQ(find_earlier_job("https://a.test/watch?v=3", now, SegmentNaming::by_address, "9000"),
            std::nullopt);
  // A record read in many blocks, its lines ends as an editor on Windows saves them.
  const std::string page = "https://a.test/watch?v=long";
  const auto many = addresses("https://a.test/many/", 5000, "?token=a");
  std::string crlf;
  for (const char c : written_record(page, many))
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_GT(crlf.size(), 3u * 64 * 1024);
  write_file("m3u8/4100.m3u8", crlf);
  EXPECT_EQ(find_earlier_job(page, addresses("https://a.test/many/", 5000, "?token=b"),
                             SegmentNaming::by_address, "9000"),
            "4100");
  EXPECT_EQ(find_earlier_job(page, addresses("https://a.test/many/", 4999, "?token=b"),
                             SegmentNaming::by_address, "9000"),
            std::nullopt);
  EXPECT_EQ(find_earlier_job(kPage, now, SegmentNaming::by_address, "9000"), "1200");
}

TEST(JobRecord, WritingLeavesOnlyTheRecordAndFailsWithoutATemporaryFile) {
  TempCwd cwd;
  std::filesystem::create_directory("m3u8");
  const auto entries = addresses("https://a.test/v/", 2, "");
  write_job_record("1000", kPage, entries, SegmentNaming::by_address);
  write_job_record("1000", kPage, entries, SegmentNaming::by_address);  // again: replaced whole
  EXPECT_THAT(names_in("m3u8"), ElementsAre("1000.m3u8"));
  EXPECT_EQ(record_path("1000"), "m3u8/1000.m3u8");

  // A directory in the way of the final name.
  std::filesystem::create_directory("m3u8/2000.m3u8");
  EXPECT_THROW(write_job_record("2000", kPage, entries, SegmentNaming::by_address), Failure);
  EXPECT_THROW(
      write_job_record("3000", kPage, {"https://a.test/\n1.ts"}, SegmentNaming::by_address),
      Failure);
  EXPECT_THAT(names_in("m3u8"), ElementsAre("1000.m3u8", "2000.m3u8"));
}

}  // namespace
}  // namespace vget
