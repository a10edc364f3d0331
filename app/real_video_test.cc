// Real video through the real program binary, against the local HTTPS site: clips that ffmpeg
// makes when the tests run, served as streaming sites serve them (plain, encrypted with
// AES-128, fMP4 behind an init section, behind an image header, across a discontinuity), and
// the program's output read back by ffprobe and ffmpeg as a player would read it. What the
// program cannot save whole is refused before anything is fetched or written, and answers that
// are no video never replace a video.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "testing/program_run.h"
#include "testing/real_video.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::StartsWith;

// The clips the tests serve, each made when a test first needs it (under a second of ffmpeg)
// and kept for the test program's other tests, in a directory removed when it ends.
const std::string& clip_dir() {
  static const TempDir dir;
  return dir.path;
}
const Clip& ts_clip() {
  static const Clip clip = make_clip(clip_dir(), "testsrc", 6, SegmentFormat::kTs);
  return clip;
}
const Clip& fmp4_clip() {
  static const Clip clip = make_clip(clip_dir(), "testsrc", 6, SegmentFormat::kFmp4);
  return clip;
}
// Another picture, length and encoding run: the far side of a discontinuity.
const Clip& other_ts_clip() {
  static const Clip clip = make_clip(clip_dir(), "smptebars", 4, SegmentFormat::kTs);
  return clip;
}
const std::string& png_picture() {
  static const std::string png = make_png(clip_dir(), "testsrc");
  return png;
}

using Block = std::array<unsigned char, 16>;

// As a packager encrypts a segment: AES-128-CBC with PKCS#7 padding.
std::string aes128_cbc(const std::string& clear, const std::string& key, const Block& iv) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  std::string out(clear.size() + 16, '\0');
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  int n = 0;
  int tail = 0;
  if (!ctx || key.size() != 16 ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()), iv.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), to, &n, reinterpret_cast<const unsigned char*>(clear.data()),
                        static_cast<int>(clear.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), to + n, &tail) != 1) {
    throw std::runtime_error("AES-128-CBC encryption failed");
  }
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

// The IV of a key tag without one: the segment's media sequence number, 128-bit big-endian.
Block sequence_iv(std::uint64_t sequence) {
  Block iv{};
  for (std::size_t i = 0; i < 8; ++i) iv[15 - i] = static_cast<unsigned char>(sequence >> (8 * i));
  return iv;
}

Block block(unsigned seed) {
  const std::string bytes = random_bytes(16, seed);
  Block b{};
  for (std::size_t i = 0; i < 16; ++i) b[i] = static_cast<unsigned char>(bytes[i]);
  return b;
}

std::string hex(const Block& b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (const unsigned char c : b) {
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}

// A media playlist being written, the files it names, and what a job must save of it.
struct Stream {
  std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
  std::vector<std::pair<std::string, std::string>> files;  // name beside the playlist, body
  std::vector<std::string> segment_names;                  // the ones that are video
  std::string output;                                      // the clear video, joined
  int frames = 0;
  int segments = 0;  // the list's entries (an init section is none)

  void tag(const std::string& line) { media += line + "\n"; }
  void key(const std::string& name, const std::string& bytes) { files.emplace_back(name, bytes); }
  void init(const std::string& name, const std::string& bytes) {
    tag("#EXT-X-MAP:URI=\"" + name + "\"");
    files.emplace_back(name, bytes);
    segment_names.push_back(name);
    output += bytes;
  }
  // The next segment, named as the site names its segments ("hls-720p3.ts").
  void segment(const std::string& served, const std::string& clear,
               const std::string& extension = ".ts") {
    const std::string name = "hls-720p" + std::to_string(segment_names.size()) + extension;
    media += "#EXTINF:1.000000,\n" + name + "\n";
    files.emplace_back(name, served);
    segment_names.push_back(name);
    output += clear;
    ++segments;
  }
  void end() { tag("#EXT-X-ENDLIST"); }
};

Stream plain_ts() {
  Stream s;
  for (const auto& seg : ts_clip().segments) s.segment(seg, seg);
  s.frames = ts_clip().frames;
  s.end();
  return s;
}

Stream aes_with_iv() {
  Stream s;
  const std::string key = random_bytes(16, 1);
  const Block iv = block(2);
  s.key("video.key", key);
  s.tag("#EXT-X-KEY:METHOD=AES-128,URI=\"video.key\",IV=" + hex(iv));
  for (const auto& seg : ts_clip().segments) s.segment(aes128_cbc(seg, key, iv), seg);
  s.frames = ts_clip().frames;
  s.end();
  return s;
}

// The list starts at 7: an IV taken from the segment's place in the list alone is wrong.
Stream aes_iv_from_sequence() {
  Stream s;
  const std::string key = random_bytes(16, 3);
  s.tag("#EXT-X-MEDIA-SEQUENCE:7");
  s.key("video.key", key);
  s.tag("#EXT-X-KEY:METHOD=AES-128,URI=\"video.key\"");
  const auto& segments = ts_clip().segments;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    s.segment(aes128_cbc(segments[i], key, sequence_iv(7 + i)), segments[i]);
  }
  s.frames = ts_clip().frames;
  s.end();
  return s;
}

// The key changes after the second segment, and with it the IV's source.
Stream aes_key_change() {
  Stream s;
  const std::string first = random_bytes(16, 4);
  const std::string second = random_bytes(16, 5);
  const Block iv = block(6);
  s.key("first.key", first);
  s.key("second.key", second);
  s.tag("#EXT-X-KEY:METHOD=AES-128,URI=\"first.key\",IV=" + hex(iv));
  const auto& segments = ts_clip().segments;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string& seg = segments[i];
    if (i == 2) s.tag("#EXT-X-KEY:METHOD=AES-128,URI=\"second.key\"");
    s.segment(i < 2 ? aes128_cbc(seg, first, iv) : aes128_cbc(seg, second, sequence_iv(i)), seg);
  }
  s.frames = ts_clip().frames;
  s.end();
  return s;
}

// Encrypted for three segments, then in the clear.
Stream aes_then_none() {
  Stream s;
  const std::string key = random_bytes(16, 7);
  s.tag("#EXT-X-MEDIA-SEQUENCE:3");
  s.key("video.key", key);
  s.tag("#EXT-X-KEY:METHOD=AES-128,URI=\"video.key\"");
  const auto& segments = ts_clip().segments;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string& seg = segments[i];
    if (i == 3) s.tag("#EXT-X-KEY:METHOD=NONE");
    s.segment(i < 3 ? aes128_cbc(seg, key, sequence_iv(3 + i)) : seg, seg);
  }
  s.frames = ts_clip().frames;
  s.end();
  return s;
}

Stream fmp4_with_init() {
  Stream s;
  s.init("init.mp4", fmp4_clip().init);
  for (const auto& seg : fmp4_clip().segments) s.segment(seg, seg, ".m4s");
  s.frames = fmp4_clip().frames;
  s.end();
  return s;
}

// The key tag as servers write it: attributes in another order, blanks after the commas and at
// the line's end, an IV of four digits, and a key address from the host's root with a ".."
// (the job's name is the page's title: kAesAsWritten).
constexpr const char* kAesAsWritten = "Aes128TagAsServersWrite";
Stream aes_tag_as_servers_write() {
  Stream s;
  const std::string key = random_bytes(16, 12);
  Block iv{};
  iv[14] = 0x10;
  iv[15] = 0xef;
  s.key("keys/video.key", key);
  s.tag("#EXT-X-KEY:IV=0x10EF, URI=\"/" + std::string(kAesAsWritten) +
        "/other/../keys/video.key\",\tMETHOD=AES-128 ");
  for (const auto& seg : ts_clip().segments) s.segment(aes128_cbc(seg, key, iv), seg);
  s.frames = ts_clip().frames;
  s.end();
  return s;
}

// A TS stream whose map is its program tables (the first packets of its first segment), given
// again after a discontinuity as segmenters do: written first, and the segments checked as TS.
Stream ts_with_tables_as_map() {
  Stream s;
  const auto& segments = ts_clip().segments;
  s.init("tables.ts", segments.front().substr(0, 3 * 188));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i == 3) {
      s.tag("#EXT-X-DISCONTINUITY");
      s.tag("#EXT-X-MAP:URI=\"tables.ts\"");
    }
    s.segment(segments[i], segments[i]);
  }
  s.frames = ts_clip().frames;
  s.end();
  return s;
}

// A whole PNG file in front of every segment, as sites disguise their segments as pictures.
Stream ts_behind_png() {
  Stream s;
  for (const auto& seg : ts_clip().segments) s.segment(png_picture() + seg, seg);
  s.frames = ts_clip().frames;
  s.end();
  return s;
}

Stream ts_discontinuity() {
  Stream s;
  for (const auto& seg : ts_clip().segments) s.segment(seg, seg);
  s.tag("#EXT-X-DISCONTINUITY");
  for (const auto& seg : other_ts_clip().segments) s.segment(seg, seg);
  s.frames = ts_clip().frames + other_ts_clip().frames;
  s.end();
  return s;
}

class RealVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
    if (!have_ffmpeg()) GTEST_SKIP() << "needs ffmpeg and ffprobe (scripts/setup.sh)";
  }

  // The watch page /<name>/watch titled `name`, its master playlist, and the stream's media
  // playlist and files beside them.
  void serve(const std::string& name, const Stream& stream) {
    const std::string dir = "/" + name + "/";
    site.serve_body(dir + "watch", watch_page(site.url(dir + "master.m3u8"), name));
    site.serve_body(dir + "master.m3u8", master_playlist_720p());
    site.serve_body(dir + "hls-720p.m3u8", stream.media);
    for (const auto& [file, body] : stream.files) site.serve_body(dir + file, body);
  }

  // Runs the program on /<name>/watch until the end of its input; its status.
  int run(const std::string& name) {
    program = std::make_unique<Program>(VGET_BINARY, work.path, site.ca_file());
    program->type(site.url("/" + name + "/watch") + "\n");
    program->end_input();
    return program->wait(seconds(120));
  }

  std::string output_path(const std::string& title) const {
    return work.path + "/mp4/" + title + ".mp4";
  }
  void write_output(const std::string& title, const std::string& bytes) {
    fs::create_directories(fs::path(work.path) / "mp4");
    std::ofstream(output_path(title), std::ios::binary) << bytes;
  }
  std::vector<std::string> names_in(const std::string& dir) const {
    return vget::testing::names_in(work.path + "/" + dir);
  }

  // An earlier job's whole video of the same title, there before the job.
  std::string earlier_video(const std::string& title) {
    const std::string earlier = joined(ts_clip().segments);
    write_output(title, earlier);
    return earlier;
  }

  TestSite site;
  TempDir work;
  std::unique_ptr<Program> program;
};

struct VideoCase {
  const char* name;  // also the page's title, so the output's name
  Stream (*make)();
  bool mp4;  // an MP4 file, not a transport stream
  bool disguised = false;  // each segment behind bytes that are not video
};

void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

class RealVideoJob : public RealVideo, public ::testing::WithParamInterface<VideoCase> {};

// The output is the clear video in list order, and a player finds every frame of the source in
// it without an error.
TEST_P(RealVideoJob, SavesAVideoThatPlaysEveryFrame) {
  const VideoCase& c = GetParam();
  const Stream stream = c.make();
  serve(c.name, stream);
  ASSERT_EQ(run(c.name), 1) << program->err();

  const std::string out = output_path(c.name);
  std::vector<::testing::Matcher<std::string>> lines;
  // Said once for the whole job, however many segments had the disguise.
  if (c.disguised) lines.push_back(StartsWith("segments begin with bytes that are not video ("));
  lines.push_back(StartsWith("merged "));
  lines.push_back(AllOf(StartsWith("mp4/" + std::string(c.name) + ".mp4: "),
                        EndsWith(" from " + std::to_string(stream.segments) +
                                 " segments in T (R)")));
  lines.push_back("end of input");
  EXPECT_THAT(masked_lines(program->err()), ElementsAreArray(lines));
  const std::string saved = read_file(out);
  EXPECT_TRUE(saved == stream.output)
      << "saved " << saved.size() << " bytes, the clear video is " << stream.output.size();
  EXPECT_EQ(probed_frames(out), std::to_string(stream.frames));
  EXPECT_EQ(decode_errors(out), "");
  if (c.mp4) {
    EXPECT_THAT(probed_format(out), AnyOf(HasSubstr("mp4"), HasSubstr("mov")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RealVideoJob,
    ::testing::Values(VideoCase{"PlainTs", plain_ts, false},
                      VideoCase{"Aes128WithIv", aes_with_iv, false},
                      VideoCase{"Aes128IvFromSequence", aes_iv_from_sequence, false},
                      VideoCase{"Aes128KeyChange", aes_key_change, false},
                      VideoCase{"Aes128ThenNone", aes_then_none, false},
                      VideoCase{"Fmp4WithInit", fmp4_with_init, true},
                      VideoCase{kAesAsWritten, aes_tag_as_servers_write, false},
                      VideoCase{"TsWithTablesAsMap", ts_with_tables_as_map, false},
                      VideoCase{"TsBehindPng", ts_behind_png, false, true},
                      VideoCase{"TsDiscontinuity", ts_discontinuity, false}),
    [](const ::testing::TestParamInfo<VideoCase>& param) { return std::string(param.param.name); });

Stream sample_aes() {
  Stream s;
  const std::string key = random_bytes(16, 8);
  s.key("video.key", key);
  s.tag("#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"video.key\",IV=" + hex(block(9)));
  for (const auto& seg : ts_clip().segments) s.segment(seg, seg);
  s.end();
  return s;
}

// Every segment a range of one file, written as ffmpeg writes such a list.
Stream byte_ranges() {
  Stream s;
  const std::string name = "hls-720p0.ts";
  std::size_t offset = 0;
  for (const auto& seg : ts_clip().segments) {
    s.tag("#EXTINF:1.000000,");
    s.tag("#EXT-X-BYTERANGE:" + std::to_string(seg.size()) + "@" + std::to_string(offset));
    s.tag(name);
    offset += seg.size();
  }
  s.files.emplace_back(name, joined(ts_clip().segments));
  s.segment_names.push_back(name);
  s.end();
  return s;
}

// Encrypted with a key that the site does not serve: the cases add it, or not.
Stream encrypted_under(const std::string& key) {
  Stream s;
  s.tag("#EXT-X-KEY:METHOD=AES-128,URI=\"video.key\"");
  const auto& segments = ts_clip().segments;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    s.segment(aes128_cbc(segments[i], key, sequence_iv(i)), segments[i]);
  }
  s.end();
  return s;
}
// The site answers 404 for the key.
Stream key_not_found() { return encrypted_under(random_bytes(16, 10)); }
Stream key_of_15_bytes() {
  const std::string key = random_bytes(16, 11);
  Stream s = encrypted_under(key);
  s.key("video.key", key.substr(0, 15));
  return s;
}

struct RefusalCase {
  const char* name;
  Stream (*make)();
  Matcher<const std::string&> cause;  // what the one line says, past any address of the site
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedStream : public RealVideo, public ::testing::WithParamInterface<RefusalCase> {};

// A stream the program cannot save whole ends the program with one line before any segment is
// asked for; the earlier video stays as it was and no job's directory or record is left.
TEST_P(RefusedStream, EndsWithOneLineAndWritesNothing) {
  const RefusalCase& c = GetParam();
  const Stream stream = c.make();
  serve(c.name, stream);
  const std::string earlier = earlier_video(c.name);
  const int status = run(c.name);
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1) << "ended in time";

  const auto err = split_lines(program->err());
  ASSERT_EQ(err.size(), 1u) << program->err();
  // The port, which any number may be part of, left out.
  std::string said = err[0];
  const std::string base = site.base_url();
  for (auto at = said.find(base); at != std::string::npos; at = said.find(base, at)) {
    said.erase(at, base.size());
  }
  EXPECT_THAT(said, c.cause) << err[0];
  EXPECT_THAT(names_in("mp4"), ElementsAre(std::string(c.name) + ".mp4"));
  EXPECT_TRUE(read_file(output_path(c.name)) == earlier) << "the earlier video as it was";
  EXPECT_THAT(names_in("m3u8"), IsEmpty());
  for (const auto& segment : stream.segment_names) {
    EXPECT_EQ(site.request_count("/" + std::string(c.name) + "/" + segment), 0u) << segment;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RefusedStream,
    ::testing::Values(RefusalCase{"SampleAes", sample_aes, HasSubstr("SAMPLE-AES")},
                      RefusalCase{"ByteRanges", byte_ranges, HasSubstr("BYTERANGE")},
                      RefusalCase{"KeyNotFound", key_not_found, HasSubstr("404")},
                      RefusalCase{"KeyOf15Bytes", key_of_15_bytes,
                                  AnyOf(HasSubstr("15"), HasSubstr("16"))}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) {
      return std::string(param.param.name);
    });

// A server that answers every segment with success and an error document in JSON: nothing of
// it is stored, the lines name why, and the earlier video stays.
TEST_F(RealVideo, SegmentsAnsweredWithJsonErrorsLeaveTheEarlierVideo) {
  const std::string name = "JsonErrors";
  const Stream stream = plain_ts();
  serve(name, stream);
  Reply json;
  json.content_type = "application/json";
  json.body = R"({"error":"token expired","code":403})";
  for (const auto& segment : stream.segment_names) site.serve("/" + name + "/" + segment, json);
  const std::string earlier = earlier_video(name);
  ASSERT_EQ(run(name), 1) << program->err();

  const auto out = split_lines(program->out());
  ASSERT_GE(out.size(), 4u) << program->out();
  const std::string job = out[3];
  const std::string count = std::to_string(stream.segment_names.size());
  std::vector<Matcher<const std::string&>> lines = {
      count + " of " + count + " segments failed to download; the output file lacks them"};
  for (const auto& segment : stream.segment_names) {
    lines.push_back(AllOf(StartsWith(site.url("/" + name + "/" + segment) + ": HTTP 200"),
                          HasSubstr("not video")));
  }
  lines.push_back("no segment to join in m3u8/" + job + "/: mp4/" + name + ".mp4 is not written");
  EXPECT_THAT(masked_lines(program->err()), ElementsAreArray(lines));
  EXPECT_THAT(names_in("mp4"), ElementsAre(name + ".mp4"));
  EXPECT_TRUE(read_file(output_path(name)) == earlier) << "the earlier video as it was";
  EXPECT_THAT(names_in("m3u8"), IsEmpty());
}

}  // namespace
}  // namespace vget::testing
