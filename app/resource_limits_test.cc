// Large bodies and full disks, end to end: segments far larger than memory should allow, a
// length that lies, documents that expand without end, and a working directory that fills up.
// Memory stays bounded, and nothing half-written is ever left under a final name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Peak memory limits hold for the plain build; the sanitizers' own bookkeeping (shadow memory,
// ASan's quarantine of freed blocks) adds to the process's memory in ways of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr long kSegmentJobLimitKib = 48 * 1000 * 1000 / 1024;
constexpr long kTextBombLimitKib = 300 * 1000 * 1000 / 1024;

void expect_peak_below(const Program& program, long limit_kib) {
  std::cout << "[resources] peak memory " << program.max_rss_kib() << " KiB (limit " << limit_kib
            << " KiB" << (kSanitized ? ", not enforced under a sanitizer" : "") << ")\n";
  EXPECT_GT(program.max_rss_kib(), 0);
  if (!kSanitized) {
    EXPECT_LT(program.max_rss_kib(), limit_kib);
  }
}

class ResourceLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!can_run_with_private_ca()) GTEST_SKIP() << "needs root, unshare and mount";
  }

  // A watch page under /v/ whose media playlist lists `replies.size()` segments
  // "hls-720p<i>.ts", each served with its reply.
  void serve_video(const std::string& title, const std::vector<Reply>& replies) {
    site.serve_body("/v/watch", watch_page(site.url("/v/master.m3u8"), title));
    site.serve_body("/v/master.m3u8", master_playlist_720p());
    std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
    for (std::size_t i = 0; i < replies.size(); ++i) {
      media += "#EXTINF:10.0,\nhls-720p" + std::to_string(i) + ".ts\n";
      site.serve(segment(i), replies[i]);
    }
    site.serve_body("/v/hls-720p.m3u8", media + "#EXT-X-ENDLIST\n");
  }

  static std::string segment(std::size_t i) { return "/v/hls-720p" + std::to_string(i) + ".ts"; }

  static Reply body(std::string bytes) {
    Reply r;
    r.body = std::move(bytes);
    return r;
  }

  // Every path under the working directory, relative, directories with a trailing "/"; the
  // job's directory name is replaced by "<job>".
  std::set<std::string> files() const {
    std::set<std::string> names;
    const fs::path root(work.path);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
      std::string name = fs::relative(it->path(), root).string();
      if (name.rfind("m3u8/", 0) == 0 && name.size() > 5) {
        // The job's directory, or its record beside it ("m3u8/<job>.m3u8").
        std::size_t end = name.find('/', 5);
        if (end == std::string::npos) end = name.find('.', 5);
        name = "m3u8/<job>" + (end == std::string::npos ? "" : name.substr(end));
      }
      if (it->is_directory()) name += "/";
      names.insert(name);
    }
    return names;
  }

  std::string job_file(const std::string& name) const {
    for (const auto& e : fs::directory_iterator(fs::path(work.path) / "m3u8")) {
      if (e.is_directory()) return read_file((e.path() / name).string());
    }
    return "";
  }

  TestSite site;
  TempDir work;
};

// --- Large segments ---

// Each segment just under the largest body a fetch takes (256 MiB).
TEST_F(ResourceLimits, FiveSegmentsNearTheBodyLimitAtOnceAreJoinedExactlyInLittleMemory) {
  constexpr std::uint64_t kSize = 267'999'828;  // whole TS packets of 188 bytes
  constexpr int kCount = 5;
  std::vector<Reply> replies(kCount);
  for (int i = 0; i < kCount; ++i) {
    replies[i].generated_size = kSize;
    replies[i].generated_seed = static_cast<unsigned>(i + 1);
  }
  serve_video("Large", replies);
  const auto start = std::chrono::steady_clock::now();
  Program program(VGET_BINARY, work.path, site.ca_file());
  program.type(site.url("/v/watch") + "\n");
  program.end_input();
  // ThreadSanitizer needs minutes for the 1.3 GB.
  ASSERT_EQ(program.wait(seconds(kSanitized ? 1200 : 500)), 1) << program.err();
  std::cout << "[resources] 5 x 268 MB job took "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
            << " s\n";
  EXPECT_THAT(
      masked_lines(program.err()),
      ElementsAre("merged 5/5", "mp4/Large.mp4: 1.3 GB from 5 segments in T (R)", "end of input"));
  expect_peak_below(program, kSegmentJobLimitKib);
  EXPECT_EQ(files(),
            (std::set<std::string>{"m3u8/", "m3u8/<job>.m3u8", "m3u8/<job>/", "m3u8/<job>/0.ts",
                                   "m3u8/<job>/1.ts", "m3u8/<job>/2.ts", "m3u8/<job>/3.ts",
                                   "m3u8/<job>/4.ts", "mp4/", "mp4/Large.mp4"}));

  // The output against the generated bytes, a mebibyte at a time.
  const fs::path output = fs::path(work.path) / "mp4" / "Large.mp4";
  ASSERT_EQ(fs::file_size(output), kCount * kSize);
  std::ifstream in(output, std::ios::binary);
  std::string got(std::size_t{1} << 20, '\0'), expected(got.size(), '\0');
  std::uint64_t differing_pieces = 0;
  for (int i = 0; i < kCount; ++i) {
    for (std::uint64_t offset = 0; offset < kSize; offset += got.size()) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(got.size(), kSize - offset));
      in.read(got.data(), static_cast<std::streamsize>(n));
      generated_bytes(static_cast<unsigned>(i + 1), offset, expected.data(), n);
      if (!in || got.compare(0, n, expected, 0, n) != 0) ++differing_pieces;
    }
  }
  EXPECT_EQ(differing_pieces, 0u);
}

TEST_F(ResourceLimits, AnnouncedTwoGigabytesThenAClosedConnectionIsRetriedWithoutReserving) {
  const std::string first = ts_body(266, 1), third = ts_body(319, 3);
  // Whole packets as far as they go: only the announced length is a lie.
  Reply lie = body(ts_body(1, 4));
  lie.announced_length = 2'000'000'000;
  serve_video("Lie", {body(first), lie, body("placeholder"), body(third)});
  // Segment 1 lies every time; segment 2 lies twice and then comes whole.
  const std::string second = ts_body(372, 2);
  site.serve_sequence(segment(2), {lie, lie}, body(second));
  Program program(VGET_BINARY, work.path, site.ca_file());
  program.type(site.url("/v/watch") + "\n");
  program.end_input();
  ASSERT_EQ(program.wait(seconds(120)), 1) << program.err();
  EXPECT_THAT(
      masked_lines(program.err()),
      ElementsAre("1 of 4 segments failed to download; the output file lacks them",
                  site.url(segment(1)) + ": transfer closed with " +
                      std::to_string(2'000'000'000 - kTsPacket) + " bytes remaining to read",
                  "merged 3/3",
                  "mp4/Lie.mp4: " + summary_size((first + second + third).size()) +
                      " from 3 of 4 segments in T (R), incomplete",
                  "end of input"));
  EXPECT_EQ(site.request_count(segment(1)), 10u);
  EXPECT_EQ(site.request_count(segment(2)), 3u);
  EXPECT_EQ(read_file(work.path + "/mp4/Lie.mp4"), first + second + third);
  expect_peak_below(program, kSegmentJobLimitKib);
}

// --- Text documents that expand without end ---

struct Bomb {
  const char* name;
  const char* target;
  bool master_printed;  // the master playlist address is printed before the failing fetch
};

void PrintTo(const Bomb& bomb, std::ostream* out) { *out << bomb.name; }

class TextBomb : public ResourceLimits, public ::testing::WithParamInterface<Bomb> {};

TEST_P(TextBomb, FailsAtTheLimitNamingTheAddressWithNothingWritten) {
  // Made once: compressing a gibibyte takes a moment.
  static const std::string bomb = double_gzip(std::uint64_t{1} << 30, 'a');
  serve_video("Bomb", {body("segment")});
  Reply reply = body(bomb);
  reply.content_type = "text/html";
  reply.headers = {{"Content-Encoding", "gzip, gzip"}};
  site.serve(GetParam().target, reply);

  const auto start = std::chrono::steady_clock::now();
  Program program(VGET_BINARY, work.path, site.ca_file());
  program.type(site.url("/v/watch") + "\n");
  program.end_input();
  EXPECT_EQ(program.wait(seconds(300)), 1);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "[resources] " << bomb.size() << " bytes of gzip in the " << GetParam().name
            << ": failed after " << took << " s\n";
  // A few seconds alone; the bound leaves room for a machine shared with other work.
  // (ThreadSanitizer takes over a minute for the 256 MiB it decodes first.)
  EXPECT_LT(took, kSanitized ? 240.0 : 20.0);
  const auto err = split_lines(program.err());
  ASSERT_EQ(err.size(), 1u) << program.err();
  EXPECT_EQ(err[0], "GET " + site.url(GetParam().target) +
                        " failed: the body exceeds the limit of 256 MiB");
  EXPECT_EQ(
      split_lines(program.out()),
      std::vector<std::string>{GetParam().master_printed ? kPrompt + site.url("/v/master.m3u8")
                                                         : std::string(kPrompt)});
  EXPECT_TRUE(files().empty());
  expect_peak_below(program, kTextBombLimitKib);
}

INSTANTIATE_TEST_SUITE_P(EachDocument, TextBomb,
                         ::testing::Values(Bomb{"page", "/v/watch", false},
                                           Bomb{"master", "/v/master.m3u8", true},
                                           Bomb{"media", "/v/hls-720p.m3u8", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A media playlist of four million tiny entries: far more segments than any video has. The
// job ends before the list is printed or anything is written, and the scan stops at the limit.
TEST_F(ResourceLimits, AMediaPlaylistOfMoreThanHalfAMillionSegmentsEndsTheJobWithNothingWritten) {
  site.serve_body("/v/watch", watch_page(site.url("/v/master.m3u8"), "Long"));
  site.serve_body("/v/master.m3u8", master_playlist_720p());
  std::string media = "#EXTM3U\n";
  for (int i = 0; i < 4'000'000; ++i) media += "#EXTINF:1,\np" + std::to_string(i) + ".ts\n";
  site.serve_body("/v/hls-720p.m3u8", media + "#EXT-X-ENDLIST\n");

  Program program(VGET_BINARY, work.path, site.ca_file());
  program.type(site.url("/v/watch") + "\n");
  program.end_input();
  EXPECT_EQ(program.wait(seconds(120)), 1);
  EXPECT_THAT(split_lines(program.err()),
              ElementsAre(site.url("/v/") +
                          ": more than 500000 segments in the media playlist, the most a job "
                          "takes is 500000"));
  EXPECT_EQ(split_lines(program.out()),
            (std::vector<std::string>{kPrompt + site.url("/v/master.m3u8"), site.url("/v/")}));
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(site.request_count("/v/p0.ts"), 0u);
  expect_peak_below(program, kTextBombLimitKib);
}

// Few segments, each under a path of 4 KB: addresses that take more memory than a job keeps
// for its list. The job ends the same way, naming that limit (and the base by its start).
TEST_F(ResourceLimits, AMediaPlaylistWhoseAddressesTakeTooMuchMemoryEndsTheJobWithNothingWritten) {
  const std::string dir = "/v/" + std::string(4096, 'd') + "/";
  site.serve_body("/v/watch", watch_page(site.url(dir + "master.m3u8"), "Long"));
  site.serve_body(dir + "master.m3u8", master_playlist_720p());
  std::string media = "#EXTM3U\n";
  for (int i = 0; i < 3'500; ++i) media += "#EXTINF:1,\np" + std::to_string(i) + ".ts\n";
  site.serve_body(dir + "hls-720p.m3u8", media + "#EXT-X-ENDLIST\n");

  Program program(VGET_BINARY, work.path, site.ca_file());
  program.type(site.url("/v/watch") + "\n");
  program.end_input();
  EXPECT_EQ(program.wait(seconds(120)), 1);
  EXPECT_THAT(split_lines(program.err()),
              ElementsAre(site.url(dir).substr(0, 200) +
                          "…: the media playlist's segment addresses take more than 12 MiB, the "
                          "most a job holds is 12 MiB"));
  EXPECT_EQ(split_lines(program.out()),
            (std::vector<std::string>{kPrompt + site.url(dir + "master.m3u8"), site.url(dir)}));
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(site.request_count(dir + "p0.ts"), 0u);
  expect_peak_below(program, kTextBombLimitKib);
}

// --- A working directory that fills up ---

constexpr std::uint64_t kDiskBytes = 4 << 20;

ProgramOptions small_disk() {
  ProgramOptions options;
  options.disk_bytes = kDiskBytes;
  return options;
}

TEST_F(ResourceLimits, DiskFullWhileSegmentsDownloadLeavesNoTemporaryFilesAndJoinsWhatFit) {
  std::vector<std::string> small;
  std::vector<Reply> replies;
  for (int i = 0; i < 4; ++i) {
    small.push_back(ts_body(1064, static_cast<unsigned>(i)));  // 200 KB
    replies.push_back(body(small.back()));
  }
  // Two segments larger than the whole disk: every attempt fills it and fails. Their first
  // answer waits until the small ones are surely stored.
  Reply huge;
  huge.generated_size = 6 << 20;
  Reply first_huge = huge;
  first_huge.delay_before_s = 2;
  replies.push_back(huge);
  replies.push_back(huge);
  serve_video("Fit", replies);
  for (std::size_t i : {4u, 5u}) {
    huge.generated_seed = first_huge.generated_seed = static_cast<unsigned>(i);
    site.serve_sequence(segment(i), {first_huge}, huge);
  }

  Program program(VGET_BINARY, work.path, site.ca_file(), small_disk());
  program.type(site.url("/v/watch") + "\n");
  program.end_input();
  ASSERT_EQ(program.wait(seconds(240)), 1) << program.err();
  EXPECT_THAT(
      masked_lines(program.err()),
      ElementsAre(
          "2 of 6 segments failed to download; the output file lacks them",
          AllOf(StartsWith(site.url(segment(4)) + ": cannot write m3u8/"), HasSubstr("/.4.ts.")),
          AllOf(StartsWith(site.url(segment(5)) + ": cannot write m3u8/"), HasSubstr("/.5.ts.")),
          "merged 4/4",
          "mp4/Fit.mp4: " + summary_size(joined(small).size()) +
              " from 4 of 6 segments in T (R), incomplete",
          "end of input"));
  EXPECT_EQ(site.request_count(segment(4)), 10u);
  EXPECT_EQ(site.request_count(segment(5)), 10u);
  // A body that cannot be stored prints its name once per attempt.
  const auto out = split_lines(program.out());
  EXPECT_EQ(std::count(out.begin(), out.end(), "4.ts"), 10);
  EXPECT_EQ(std::count(out.begin(), out.end(), "0.ts"), 2);
  EXPECT_EQ(files(), (std::set<std::string>{"m3u8/", "m3u8/<job>.m3u8", "m3u8/<job>/",
                                            "m3u8/<job>/0.ts", "m3u8/<job>/1.ts", "m3u8/<job>/2.ts",
                                            "m3u8/<job>/3.ts", "mp4/", "mp4/Fit.mp4"}));
  EXPECT_EQ(read_file(work.path + "/mp4/Fit.mp4"), small[0] + small[1] + small[2] + small[3]);
}

TEST_F(ResourceLimits, DiskFullDuringTheMergeLeavesTheEarlierOutputAsItWas) {
  const std::string earlier = random_bytes(1500000, 99);
  fs::create_directory(work.path + "/mp4");
  std::ofstream(work.path + "/mp4/Full.mp4", std::ios::binary) << earlier;
  std::vector<Reply> replies;
  for (int i = 0; i < 4; ++i)
    replies.push_back(body(ts_body(2128, static_cast<unsigned>(i))));  // 400 KB
  serve_video("Full", replies);

  Program program(VGET_BINARY, work.path, site.ca_file(), small_disk());
  program.type(site.url("/v/watch") + "\n");
  program.end_input();
  EXPECT_EQ(program.wait(seconds(120)), 1);
  const auto err = split_lines(program.err());
  ASSERT_EQ(err.size(), 1u) << program.err();
  EXPECT_THAT(err[0], HasSubstr("mp4/Full.mp4"));
  EXPECT_THAT(err[0], HasSubstr("No space left on device"));
  EXPECT_EQ(read_file(work.path + "/mp4/Full.mp4"), earlier);
  EXPECT_EQ(files(), (std::set<std::string>{"m3u8/", "m3u8/<job>.m3u8", "m3u8/<job>/",
                                            "m3u8/<job>/0.ts", "m3u8/<job>/1.ts", "m3u8/<job>/2.ts",
                                            "m3u8/<job>/3.ts", "mp4/", "mp4/Full.mp4"}));
  EXPECT_EQ(job_file("3.ts"), ts_body(2128, 3));
}

}  // namespace
}  // namespace vget::testing
