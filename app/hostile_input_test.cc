// Hostile pages, playlists and servers, end to end: the program either ends with one clear
// line on standard error and a non-zero status, or does something well defined; it never
// crashes, hangs, reads a local file into a video or writes outside "m3u8/" and "mp4/".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "testing/ascii_escaped.h"
#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One TS packet whose payload reads "<segment i>": two of them make 376 B in a summary.
std::string segment_body(int i) { return ts_text("<segment " + std::to_string(i) + ">"); }

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
    work = fs::path(sandbox.path) / "work";
    fs::create_directory(work);
  }

  // A media playlist with one "#EXTINF:1.0," line before each entry.
  static std::string media_playlist(const std::vector<std::string>& entries) {
    std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    for (const auto& e : entries) media += "#EXTINF:1.0,\n" + e + "\n";
    return media + "#EXT-X-ENDLIST\n";
  }

  // A well-formed video under /v/ whose media playlist lists `entries`; the segments
  // hls-720p0.ts ... hls-720p<count-1>.ts are served.
  void serve_video(const std::string& title, const std::vector<std::string>& entries, int count) {
    std::vector<std::string> bodies;
    for (int i = 0; i < count; ++i) bodies.push_back(segment_body(i));
    Video video = video_of("/v/", title, bodies);
    video.media_head = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
    video.extinf = "#EXTINF:1.0,";
    video.entries = entries;
    vget::testing::serve_video(site, video);
  }

  void serve_video(const std::string& title, int count) {
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i) entries.push_back("hls-720p" + std::to_string(i) + ".ts");
    serve_video(title, entries, count);
  }

  // Types `address`, ends the input and waits (longer than a page or playlist waits for data,
  // so any other hang shows as the test's own limit). Nothing may appear beside the working
  // directory.
  Outcome run(const std::string& address, const std::string& ca_file = "") {
    const Outcome o = run_job(VGET_BINARY, work.string(),
                              ca_file.empty() ? site.ca_file() : ca_file, address, seconds(180));
    std::set<std::string> beside;
    for (const auto& e : fs::directory_iterator(sandbox.path)) beside.insert(e.path().filename());
    EXPECT_EQ(beside, std::set<std::string>{"work"}) << "a file was written outside";
    for (const auto& f : o.files) {
      EXPECT_TRUE(f.rfind("m3u8/", 0) == 0 || f.rfind("mp4/", 0) == 0) << f;
    }
    return o;
  }

  // One line for the record: what the program did with this input.
  static void describe(const std::string& input, const Outcome& o) {
    std::cout << "[hostile] " << input << " -> exit " << o.status;
    for (const auto& line : o.err) std::cout << " | " << line.substr(0, 200);
    std::cout << "\n";
  }

  // The program ended on a failure outside the segment tasks: status 1, one line on standard
  // error naming `address` and holding `cause`.
  static void expect_diagnostic(const Outcome& o, const std::string& address,
                                const std::string& cause) {
    EXPECT_EQ(o.status, 1);
    ASSERT_EQ(o.err.size(), 1u) << ::testing::PrintToString(o.err);
    EXPECT_THAT(o.err[0], HasSubstr(address));
    EXPECT_THAT(o.err[0], HasSubstr(cause));
  }

  std::string output_of(const std::string& name) const { return read_file(work / "mp4" / name); }

  std::set<std::string> job_files(const Outcome& o, const std::vector<int>& stored,
                                  bool record = true) const {
    std::set<std::string> files = {"m3u8/", "m3u8/" + o.job + "/", "mp4/"};
    // The job's record of its segment addresses lies beside its directory.
    if (record) files.insert("m3u8/" + o.job + ".m3u8");
    for (int i : stored) files.insert("m3u8/" + o.job + "/" + std::to_string(i) + ".ts");
    return files;
  }

  TestSite site;
  TempDir sandbox;  // holds only the working directory, so anything written beside it shows
  fs::path work;
  TempDir elsewhere;  // local files the program must never read
};

// --- Large pages ---

TEST_F(HostileInput, FiftyMegabyteOneLinePageWithoutMarkersIsRejected) {
  std::string body = "<html>";
  body.append(50u << 20, 'a');
  site.serve_body("/big", body);
  const Outcome o = run(site.url("/big"));
  describe("50 MB single-line page without markers", o);
  expect_diagnostic(o, site.url("/big"), "no player call in the page");
  EXPECT_THAT(o.out, ElementsAre(kPrompt));
  EXPECT_TRUE(o.files.empty());
}

TEST_F(HostileInput, FiftyMegabytesOfUnclosedPlayerCallsOnOneLineAreRejected) {
  // Every occurrence starts a possible match that runs to the end of the line.
  std::string body;
  const std::string call = "html5player.setVideoHLS('x";
  while (body.size() < (50u << 20)) body += call;
  site.serve_body("/calls", body);
  const Outcome o = run(site.url("/calls"));
  describe("50 MB single line of unclosed player calls", o);
  expect_diagnostic(o, site.url("/calls"), "no player call in the page");
  EXPECT_TRUE(o.files.empty());
}

TEST_F(HostileInput, FiftyMegabyteOneLinePageWithMarkersAtItsEndMakesTheVideo) {
  serve_video("Big", 2);
  std::string body = "<html>";
  body.append(50u << 20, 'a');
  body += watch_page(site.url("/v/master.m3u8"), "Big");
  body.erase(std::remove(body.begin(), body.end(), '\n'), body.end());
  site.serve_body("/big", body);
  const Outcome o = run(site.url("/big"));
  describe("50 MB single-line page with markers at its end", o);
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, ElementsAre("merged 2/2", "mp4/Big.mp4: 376 B from 2 segments in T (R)",
                                 "end of input"));
  EXPECT_EQ(o.out[0], kPrompt + site.url("/v/master.m3u8"));
  EXPECT_EQ(output_of("Big.mp4"), segment_body(0) + segment_body(1));
  EXPECT_EQ(o.files, [&] {
    auto f = job_files(o, {0, 1});
    f.insert("mp4/Big.mp4");
    return f;
  }());
}

// --- Invalid UTF-8 in each text document ---

struct BrokenDocument {
  const char* name;
  const char* target;
  bool master_printed;  // the master playlist address was printed before the failure
};
void PrintTo(const BrokenDocument& c, std::ostream* os) { *os << c.name; }

class InvalidUtf8 : public HostileInput, public ::testing::WithParamInterface<BrokenDocument> {};

TEST_P(InvalidUtf8, EndsWithTheDocumentsAddressAndTheOffset) {
  serve_video("Title", 1);
  const std::string target = GetParam().target;
  // A lone continuation byte after "#EXTM3U\n" or "<html>": offset 8 or 6 of the body.
  const std::string before = target == "/v/watch" ? "<html>" : "#EXTM3U\n";
  std::string body = before + "\x80" +
                     (target == "/v/watch"         ? watch_page(site.url("/v/master.m3u8"), "Title")
                      : target == "/v/master.m3u8" ? master_playlist_720p().substr(8)
                                                   : media_playlist({"hls-720p0.ts"}).substr(8));
  site.serve_body(target, body);
  const Outcome o = run(site.url("/v/watch"));
  describe(std::string("invalid UTF-8 in the ") + GetParam().name, o);
  expect_diagnostic(o, site.url(target),
                    "invalid UTF-8 at byte offset " + std::to_string(before.size()));
  EXPECT_EQ(o.out.size(), 1u);
  EXPECT_EQ(o.out[0], GetParam().master_printed ? kPrompt + site.url("/v/master.m3u8") : kPrompt);
  EXPECT_TRUE(o.files.empty());
}

INSTANTIATE_TEST_SUITE_P(EachDocument, InvalidUtf8,
                         ::testing::Values(BrokenDocument{"page", "/v/watch", false},
                                           BrokenDocument{"master", "/v/master.m3u8", true},
                                           BrokenDocument{"media", "/v/hls-720p.m3u8", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Titles that would leave "mp4/" or cut the file name ---

struct HostileTitle {
  const char* name;
  std::string raw;         // as it stands in the page's HTML
  std::string output;      // the file made in "mp4/"
  std::string shown = {};  // how the summary names it, when not as it is
};
void PrintTo(const HostileTitle& c, std::ostream* os) { *os << c.name; }

class TitleInPage : public HostileInput, public ::testing::WithParamInterface<HostileTitle> {};

TEST_P(TitleInPage, OutputStaysDirectlyInsideTheOutputDirectory) {
  serve_video(GetParam().raw, 2);
  const Outcome o = run(site.url("/v/watch"));
  describe(std::string("title ") + GetParam().name, o);
  EXPECT_EQ(o.status, 1);
  const std::string shown = GetParam().shown.empty() ? GetParam().output : GetParam().shown;
  EXPECT_THAT(o.err, ElementsAre("merged 2/2", "mp4/" + shown + ": 376 B from 2 segments in T (R)",
                                 "end of input"));
  auto expected = job_files(o, {0, 1});
  expected.insert("mp4/" + GetParam().output);
  EXPECT_EQ(o.files, expected);
  EXPECT_EQ(output_of(GetParam().output), segment_body(0) + segment_body(1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleInPage,
    ::testing::Values(HostileTitle{"dot_dot_slash", "../../up/../x", "....up..x.mp4"},
                      HostileTitle{"backslashes", "..\\..\\a\\b", "....ab.mp4"},
                      HostileTitle{"raw_nul", std::string("be\0fore", 7), "before.mp4"},
                      HostileTitle{"only_removable", "&;,/\\", ".mp4"},
                      HostileTitle{"blanks_and_removable", " & ", "__.mp4"},
                      // Set the window title: a listing of "mp4/" would play it.
                      HostileTitle{"terminal_controls", "A\x1b]0;PWNED\x07\x01\tB ",
                                   "A]0PWNEDB_.mp4"},
                      // An override would show the name as "clip4pm..jpg": it leaves the name,
                      // as C1 controls do (U+009B is CSI to a terminal).
                      HostileTitle{"right_to_left_override", "clip\xe2\x80\xaegpj.",
                                   "clipgpj..mp4"},
                      HostileTitle{"c1_csi_and_isolate", "a\xc2\x9b" "2Jb\xe2\x81\xa6" "c",
                                   "a2Jbc.mp4"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(HostileInput, TitleOf300CharactersFailsAtTheMergeAndKeepsTheSegments) {
  const std::string title(300, 't');
  serve_video(title, 2);
  const Outcome o = run(site.url("/v/watch"));
  describe("title of 300 characters", o);
  EXPECT_EQ(o.status, 1);
  ASSERT_EQ(o.err.size(), 1u);
  // The line shows the name's first 200 characters.
  EXPECT_THAT(o.err[0], StartsWith("cannot create mp4/" + title.substr(0, 196) + "…: "));
  if (!program_is_windows()) {
    EXPECT_THAT(o.err[0], HasSubstr("File name too long"));
  }
  EXPECT_EQ(o.files, job_files(o, {0, 1}));
}

// --- Outside text that would act on the user's terminal ---

// What a terminal would act on (ESC, BEL, the C1 CSI) or what turns a
// line around on screen (U+202E), anywhere in the program's lines.
void expect_nothing_acts_on_the_terminal(const Outcome& o) {
  for (const auto* lines : {&o.out, &o.err}) {
    for (const std::string& line : *lines) {
      for (const std::string_view raw : {"\x1b", "\x07", "\xc2\x9b", "\xe2\x80\xae"}) {
        EXPECT_EQ(line.find(raw), std::string::npos) << ascii_escaped(line);
      }
    }
  }
}

TEST_F(HostileInput, EscapeSequencesBeforeTheMasterAddressAreShownEscaped) {
  serve_video("Title", 1);
  // Set the window title, then clear the screen.
  const std::string master = "\x1b]0;PWNED\x07\x1b[2J" + site.url("/v/master.m3u8");
  const std::string master_shown = "\\x1b]0;PWNED\\x07\\x1b[2J" + site.url("/v/master.m3u8");
  site.serve_body("/v/watch", watch_page(master, "Title"));
  const Outcome o = run(site.url("/v/watch"));
  describe("player call beginning with OSC 0 and CSI 2J", o);
  expect_nothing_acts_on_the_terminal(o);
  EXPECT_THAT(o.out, ElementsAre(kPrompt + master_shown));
  expect_diagnostic(o, master_shown, "the address holds a control character");
  EXPECT_TRUE(o.files.empty());
}

// Characters a terminal acts on that an address may still hold: the job goes on, and every
// line that shows them shows them escaped.
TEST_F(HostileInput, ControlAndBidiCharactersInTheAddressesAreShownEscapedAndTheJobWorks) {
  // A CSI as its C1 character (U+009B) with "2J" after it, and a right-to-left override; the
  // requests carry them percent-encoded.
  const std::string dir =
      "/v/\xc2\x9b"
      "2J\xe2\x80\xae/";
  const std::string requested = "/v/%c2%9b2J%e2%80%ae/";
  const std::string dir_shown = "/v/\\x9b2J\\u202e/";
  site.serve_body(requested + "watch", watch_page(site.url(dir + "master.m3u8"), "Title"));
  site.serve_body(requested + "master.m3u8", master_playlist_720p());
  site.serve_body(requested + "hls-720p.m3u8", media_playlist({"hls-720p0.ts", "hls-720p1.ts"}));
  for (int i = 0; i < 2; ++i) {
    site.serve_body(requested + "hls-720p" + std::to_string(i) + ".ts", segment_body(i));
  }
  const Outcome o = run(site.url(dir + "watch"));
  describe("C1 CSI and U+202E in the addresses", o);
  expect_nothing_acts_on_the_terminal(o);
  EXPECT_THAT(o.err, ElementsAre("merged 2/2", "mp4/Title.mp4: 376 B from 2 segments in T (R)",
                                 "end of input"));
  ASSERT_GE(o.out.size(), 3u);
  EXPECT_EQ(o.out[0], kPrompt + site.url(dir_shown + "master.m3u8"));
  EXPECT_EQ(o.out[1], site.url(dir_shown));
  EXPECT_EQ(o.out[2], "['" + site.url(dir_shown + "hls-720p0.ts") + "', '" +
                          site.url(dir_shown + "hls-720p1.ts") + "']");
  EXPECT_EQ(output_of("Title.mp4"), segment_body(0) + segment_body(1));
}

// --- Titles as Windows file names ---

struct TitleOnWindows {
  const char* name;
  std::string title;
  std::string problem;  // why Windows refuses "<title>.mp4"; empty when it is stored as given
};
void PrintTo(const TitleOnWindows& c, std::ostream* os) { *os << c.name; }

class WindowsFileName : public HostileInput,
                        public ::testing::WithParamInterface<TitleOnWindows> {};

// Windows refuses some names that other systems store, and would write a device instead of a
// file for others: there the merge fails with one line and the segments stay for a retry.
TEST_P(WindowsFileName, StoredAsGivenOrRefusedWithOneLine) {
  const std::string output = GetParam().title + ".mp4";
  serve_video(GetParam().title, 2);
  const Outcome o = run(site.url("/v/watch"));
  describe(std::string("title ") + GetParam().name, o);
  EXPECT_EQ(o.status, 1);
  auto expected = job_files(o, {0, 1});
  if (program_is_windows() && !GetParam().problem.empty()) {
    EXPECT_THAT(o.err, ElementsAre("cannot create mp4/" + output + ": " + GetParam().problem));
    EXPECT_EQ(o.files, expected);
    return;
  }
  EXPECT_THAT(o.err, ElementsAre("merged 2/2", "mp4/" + output + ": 376 B from 2 segments in T (R)",
                                 "end of input"));
  expected.insert("mp4/" + output);
  EXPECT_EQ(o.files, expected);
  EXPECT_EQ(output_of(output), segment_body(0) + segment_body(1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsFileName,
    ::testing::Values(
        TitleOnWindows{"chinese", "中文标题_第一集", ""},
        // A full path of more than 260 characters (the working directory adds the rest).
        TitleOnWindows{"long_path", std::string(240, 'L'), ""},
        // "Title..mp4" ends in a letter: Windows keeps it as it is.
        TitleOnWindows{"final_dot", "Title.", ""},
        TitleOnWindows{"question_mark", "Why?",
                       "Windows does not allow the character ? in file names"},
        TitleOnWindows{"star", "a*b", "Windows does not allow the character * in file names"},
        TitleOnWindows{"colon", "Part_1:_Start",
                       "Windows does not allow the character : in file names"},
        TitleOnWindows{"quote", "a\"b\"", "Windows does not allow the character \" in file names"},
        TitleOnWindows{"angle", "a>b", "Windows does not allow the character > in file names"},
        TitleOnWindows{"bar", "a|b", "Windows does not allow the character | in file names"},
        TitleOnWindows{"con", "CON", "CON is a device name on Windows, not a file name"},
        TitleOnWindows{"nul_extension", "nul.txt",
                       "nul is a device name on Windows, not a file name"},
        TitleOnWindows{"com1", "COM1", "COM1 is a device name on Windows, not a file name"},
        TitleOnWindows{"lpt9", "lpt9", "lpt9 is a device name on Windows, not a file name"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Playlists ---

TEST_F(HostileInput, MasterPlaylistWithoutEntriesEndsTheProgram) {
  serve_video("Title", 1);
  site.serve_body("/v/master.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n");
  const Outcome o = run(site.url("/v/watch"));
  describe("master playlist with no entries", o);
  expect_diagnostic(o, site.url("/v/master.m3u8"), "no variant entry in the master playlist");
  EXPECT_THAT(o.out, ElementsAre(kPrompt + site.url("/v/master.m3u8")));
  EXPECT_EQ(site.request_count("/v/hls-720p.m3u8"), 0u);
  EXPECT_TRUE(o.files.empty());
}

TEST_F(HostileInput, VariantEntryWithALineFeedIsNamedOnOneLine) {
  serve_video("Title", 1);
  // An empty line after the quoted line: the entry is that line feed plus the next line.
  site.serve_body("/v/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:NAME=\"720p\"\n\nhls-720p.m3u8\n");
  const Outcome o = run(site.url("/v/watch"));
  describe("variant entry holding a line feed", o);
  expect_diagnostic(o, site.url("/v/") + "\\nhls-720p.m3u8", "the address holds a line feed");
  EXPECT_TRUE(o.files.empty());
}

// Segment entries that must not be fetched from where they point, or cannot be fetched at all,
// are missing from the output like any segment that failed all its attempts.
TEST_F(HostileInput, SegmentEntriesElsewhereLocalOrSplitAreMissingAndReported) {
  // Numbered in its place, so the entries' numbers rise and the files are named by them.
  const fs::path secret = fs::path(elsewhere.path) / "http" / "hls-720p2.ts";
  fs::create_directories(secret.parent_path());
  // Video, so that it would be stored if it were read.
  std::ofstream(secret) << ts_text("LOCAL FILE CONTENT");
  std::string port = site.base_url().substr(site.base_url().rfind(':') + 1);
  const std::vector<std::string> entries = {
      "hls-720p0.ts",
      // Another host: nothing listens on 127.0.0.2.
      "https://127.0.0.2:" + port + "/v/hls-720p1.ts",
      // A local file, named so that it holds "http" and is used unchanged.
      "file://" + secret.string(),
      "hls-720p3.ts",
      // Two segment lines without a tag line between them: one entry holding a line feed.
      "hls-720p4.ts\nhls-720p5.ts",
      // A plain http address on this site's port: the TLS server refuses to talk plain HTTP.
      "http://127.0.0.1:" + port + "/v/hls-720p6.ts",
      "hls-720p7.ts",
  };
  serve_video("Elsewhere", entries, 8);
  // A segment that redirects to a local file.
  Reply to_file;
  to_file.status = 302;
  to_file.location = "file://" + secret.string();
  site.serve("/v/hls-720p7.ts", to_file);

  const Outcome o = run(site.url("/v/watch"));
  describe(
      "segment entries: other host, file://, line feed inside, plain http, redirect to "
      "file://",
      o);
  EXPECT_EQ(o.status, 1);
  // Each missing entry named as listed, on one line, with why its last attempt failed.
  EXPECT_THAT(
      o.err,
      ElementsAre("5 of 7 segments failed to download; the output file lacks them",
                  StartsWith(entries[1] + ": Failed to connect to 127.0.0.2 port " + port),
                  "file://" + secret.string() + ": scheme \"file\" is not http or https",
                  site.url("/v/") + "hls-720p4.ts\\nhls-720p5.ts: the address holds a line feed",
                  entries[5] + ": Empty reply from server",
                  // libcurl's words for the redirect to a file differ between platforms.
                  StartsWith(site.url("/v/hls-720p7.ts") + ": "), "merged 2/2",
                  "mp4/Elsewhere.mp4: 376 B from 2 of 7 segments in T (R), incomplete",
                  "end of input"));
  ASSERT_GE(o.out.size(), 3u);
  EXPECT_THAT(o.out[2], HasSubstr("'" + site.url("/v/") + "hls-720p4.ts\\nhls-720p5.ts'"));
  EXPECT_THAT(o.out[2], HasSubstr("'file://" + secret.string() + "'"));
  EXPECT_EQ(output_of("Elsewhere.mp4"), segment_body(0) + segment_body(3));
  // An address with a line feed inside cannot be a playlist's line: the job has no record.
  auto expected = job_files(o, {0, 3}, false);
  expected.insert("mp4/Elsewhere.mp4");
  EXPECT_EQ(o.files, expected);
  EXPECT_EQ(site.request_count("/v/hls-720p4.ts"), 0u);
  EXPECT_EQ(site.request_count("/v/hls-720p5.ts"), 0u);
  EXPECT_EQ(site.request_count("/v/hls-720p7.ts"), 10u);
}

// --- Page fetches that fail ---

TEST_F(HostileInput, PlayerCallWithAFileAddressIsRefusedWithoutReadingIt) {
  const fs::path secret = fs::path(elsewhere.path) / "master.m3u8";
  std::ofstream(secret) << master_playlist_720p();
  site.serve_body("/v/watch", watch_page("file://" + secret.string(), "Title"));
  const Outcome o = run(site.url("/v/watch"));
  describe("player call naming a file:// master playlist", o);
  expect_diagnostic(o, "file://" + secret.string(), "scheme \"file\" is not http or https");
  EXPECT_THAT(o.out, ElementsAre(std::string(kPrompt) + "file://" + secret.string()));
  EXPECT_TRUE(o.files.empty());
}

TEST_F(HostileInput, PageRedirectingToItselfEndsAfterThirtyRedirects) {
  Reply loop;
  loop.status = 302;
  loop.location = site.url("/loop");
  site.serve("/loop", loop);
  const Outcome o = run(site.url("/loop"));
  describe("page redirecting to itself", o);
  expect_diagnostic(o, site.url("/loop"), "redirect");
  EXPECT_EQ(site.request_count("/loop"), 31u);
  EXPECT_TRUE(o.files.empty());
}

TEST_F(HostileInput, PageInCorruptGzipEndsTheProgram) {
  serve_video("Title", 1);
  Reply corrupt;
  corrupt.body = watch_page(site.url("/v/master.m3u8"), "Title");
  corrupt.content_type = "text/html";
  corrupt.content_encoding = "gzip";
  corrupt.corrupt_encoding = true;
  site.serve("/v/watch", corrupt);
  const Outcome o = run(site.url("/v/watch"));
  describe("page body in corrupt gzip", o);
  expect_diagnostic(o, site.url("/v/watch"), "failed");
  EXPECT_TRUE(o.files.empty());
}

TEST_F(HostileInput, SegmentInCorruptGzipIsMissing) {
  serve_video("Gz", 3);
  Reply corrupt;
  corrupt.body = segment_body(1);
  corrupt.content_encoding = "gzip";
  corrupt.corrupt_encoding = true;
  site.serve("/v/hls-720p1.ts", corrupt);
  const Outcome o = run(site.url("/v/watch"));
  describe("segment body in corrupt gzip", o);
  EXPECT_THAT(
      o.err,
      ElementsAre("1 of 3 segments failed to download; the output file lacks them",
                  site.url("/v/hls-720p1.ts") +
                      ": the gzip-encoded body is damaged (invalid block type)",
                  "merged 2/2", "mp4/Gz.mp4: 376 B from 2 of 3 segments in T (R), incomplete",
                  "end of input"));
  EXPECT_EQ(output_of("Gz.mp4"), segment_body(0) + segment_body(2));
  EXPECT_EQ(site.request_count("/v/hls-720p1.ts"), 10u);
}

// Wine's TLS layer checks no certificate unless the program names the CA file itself, so under
// Wine these two cannot show what Windows does (see TESTING.md).
constexpr char kWineChecksNoCertificate[] = "Wine does not verify certificates for Schannel";

TEST_F(HostileInput, UntrustedCertificateEndsTheProgramBeforeAnyRequest) {
  if (program_is_windows()) GTEST_SKIP() << kWineChecksNoCertificate;
  serve_video("Title", 1);
  const TestCa stranger = make_test_ca("a CA nobody trusts");
  const Outcome o = run(site.url("/v/watch"), stranger.cert_file);
  describe("site certificate from an untrusted CA", o);
  expect_diagnostic(o, site.url("/v/watch"), "certificate");
  EXPECT_EQ(site.request_log().size(), 0u);
  EXPECT_TRUE(o.files.empty());
}

TEST_F(HostileInput, CertificateForAnotherHostEndsTheProgram) {
  if (program_is_windows()) GTEST_SKIP() << kWineChecksNoCertificate;
  TestSite other(SiteOptions{"elsewhere.test"});
  other.serve_body("/watch", watch_page(other.url("/master.m3u8"), "Title"));
  const Outcome o = run(other.url("/watch"), other.ca_file());
  describe("site certificate for another host name", o);
  expect_diagnostic(o, other.url("/watch"), "no alternative certificate subject name");
  EXPECT_EQ(other.request_log().size(), 0u);
  EXPECT_TRUE(o.files.empty());
}

}  // namespace
}  // namespace vget::testing
