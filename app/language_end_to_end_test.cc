// The program's language as the user's environment gives it, end to end: the same run (an
// address refused, a whole video, a video one of whose segments never comes, then a page without
// a player call, which ends the program) with LANG=zh_CN.UTF-8 and with LANG=C, and every line
// it prints read for words of the other language once the outside values the test knows are
// taken out. Under Wine the same variables reach vget.exe, whose language is the UI language
// Wine derives from them; Wine does so only for a locale the host has (scripts/setup.sh makes
// zh_CN.UTF-8), and falls back to English otherwise.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_pages.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// The program's two fixed texts, the same in both languages (the prompt and the refusal).
const std::vector<std::string> kFixedTexts = {kPrompt, "链接错误"};

// Latin words that are units or the protocol's name, not English: "1.2 MB/s", "HTTP 404".
const std::set<std::string> kUnits = {"HTTP", "B", "KB", "MB", "GB", "KiB", "MiB", "GiB", "s"};

// `line` without every occurrence of each of `values` (longest first, so an address goes whole
// before the shorter address it begins with).
std::string without(std::string line, std::vector<std::string> values) {
  std::sort(values.begin(), values.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& value : values) {
    if (value.empty()) continue;
    for (std::size_t at; (at = line.find(value)) != std::string::npos;) line.erase(at, value.size());
  }
  return line;
}

// The code points of `text`; false when it is not UTF-8 (a line in another encoding is in no
// language a person reads).
bool code_points(const std::string& text, std::vector<std::uint32_t>& out) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xe ? 3
                               : lead >> 3 == 0x1e                ? 4
                                                                  : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t cp = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next >> 6 != 0x2) return false;
      cp = cp << 6 | (next & 0x3f);
    }
    out.push_back(cp);
    i += length;
  }
  return true;
}

// Han characters and the punctuation and full-width forms Chinese text is written with.
bool is_chinese(std::uint32_t cp) {
  return (cp >= 0x2e80 && cp <= 0x9fff) || (cp >= 0xf900 && cp <= 0xfaff) ||
         (cp >= 0xfe30 && cp <= 0xfe4f) || (cp >= 0xff00 && cp <= 0xffef) ||
         (cp >= 0x20000 && cp <= 0x3ffff);
}

// Whether what is left of a Chinese line holds Latin letters other than units.
bool has_english(const std::string& rest) {
  for (std::size_t i = 0; i < rest.size();) {
    const auto letter = [&](std::size_t k) {
      return k < rest.size() && ((rest[k] >= 'a' && rest[k] <= 'z') || (rest[k] >= 'A' && rest[k] <= 'Z'));
    };
    if (!letter(i)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (letter(end)) ++end;
    if (kUnits.count(rest.substr(i, end - i)) == 0) return true;
    i = end;
  }
  return false;
}

bool has_chinese(const std::vector<std::uint32_t>& cps) {
  return std::any_of(cps.begin(), cps.end(), is_chinese);
}

struct Printed {
  std::string stream;
  std::string line;
};

class LanguageEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!can_run_with_private_ca()) GTEST_SKIP() << "needs root, unshare and mount";
  }

  // A watch page under /<name>/ with a master playlist offering 720p, whose media playlist
  // lists `count` segments "hls-720p<i>.ts"; segment `never` (if any) is answered 404 every
  // time. Returns the bodies of the segments served.
  std::vector<std::string> serve_video(const std::string& name, const std::string& title,
                                       int count, int never = -1) {
    const std::string dir = "/" + name + "/";
    site.serve_body(dir + "watch", watch_page(site.url(dir + "master.m3u8"), title));
    site.serve_body(dir + "master.m3u8", master_playlist_720p());
    std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
    std::vector<std::string> bodies;
    for (int i = 0; i < count; ++i) {
      const std::string segment = "hls-720p" + std::to_string(i) + ".ts";
      media += "#EXTINF:10.0,\n" + segment + "\n";
      addresses.push_back(site.url(dir + segment));
      if (i == never) {
        Reply gone;
        gone.status = 404;
        gone.body = "gone";
        site.serve(dir + segment, gone);
        continue;
      }
      bodies.push_back(ts_body(4 + static_cast<std::size_t>(i), static_cast<unsigned>(i + 31)));
      site.serve_body(dir + segment, bodies.back());
    }
    media += "#EXT-X-ENDLIST\n";
    site.serve_body(dir + "hls-720p.m3u8", media);
    for (const char* page : {"watch", "master.m3u8", "hls-720p.m3u8", ""}) {
      addresses.push_back(site.url(dir + page));
    }
    return bodies;
  }

  // The whole run in `lang` (LC_ALL and LC_MESSAGES empty, which both the C library and Wine
  // take as unset); returns every line printed, each with its stream's name.
  std::vector<Printed> run_in(const std::string& lang) {
    const auto whole = serve_video("whole", "Whole", 3);
    const auto partial = serve_video("partial", "Partial", 3, 1);
    site.serve_body("/bare", "<html><title>Bare</title><body>no video here</body></html>");
    addresses.push_back(site.url("/bare"));
    addresses.push_back(kRefused);

    ProgramOptions options;
    options.environment = {{"LANG", lang}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};
    Program program(VGET_BINARY, work.path, site.ca_file(), options);
    program.type(std::string(kRefused) + "\n" + site.url("/whole/watch") + "\n" +
                 site.url("/partial/watch") + "\n" + site.url("/bare") + "\n");
    program.end_input();
    EXPECT_EQ(program.wait(seconds(300)), 1) << program.err();

    // The jobs ran: the lines below are those of real work, not of an early stop.
    EXPECT_EQ(read_file(work.path + "/mp4/Whole.mp4"), joined(whole));
    EXPECT_EQ(read_file(work.path + "/mp4/Partial.mp4"), joined(partial));
    EXPECT_EQ(site.request_count("/partial/hls-720p1.ts"), 10u);
    EXPECT_EQ(site.request_count("/bare"), 1u);

    std::vector<Printed> printed;
    for (const auto& line : split_lines(program.out())) printed.push_back({"stdout", line});
    for (const auto& line : split_lines(program.err())) printed.push_back({"stderr", line});
    return printed;
  }

  // The outside values a line may hold: addresses, the jobs' directories, the output paths,
  // the segment files' names, in either separator.
  std::vector<std::string> outside_values() const {
    std::vector<std::string> values = addresses;
    for (const std::string& job : names_in(work.path + "/m3u8")) values.push_back(job);
    for (const char* dir : {"m3u8", "mp4"}) {
      values.push_back(std::string(dir) + "/");
      values.push_back(std::string(dir) + "\\");
    }
    for (const char* file : {"Whole.mp4", "Partial.mp4"}) values.push_back(file);
    for (int i = 0; i < 3; ++i) values.push_back(std::to_string(i) + ".ts");
    return values;
  }

  static constexpr char kRefused[] = "http://refused.test/";
  TestSite site;
  TempDir work;
  std::vector<std::string> addresses;
};

TEST_F(LanguageEndToEnd, InChineseNoLineHoldsEnglishBesideTheOutsideValues) {
  const auto printed = run_in("zh_CN.UTF-8");
  ASSERT_GE(printed.size(), 8u);
  std::vector<std::string> values = outside_values();
  values.insert(values.end(), kFixedTexts.begin(), kFixedTexts.end());
  std::string offending;
  for (const auto& [stream, line] : printed) {
    std::vector<std::uint32_t> cps;
    if (!code_points(line, cps) || has_english(without(line, values))) {
      offending += stream + ": " + line + "\n";
    }
  }
  EXPECT_TRUE(offending.empty()) << "lines with English words in a Chinese run:\n" << offending;
}

TEST_F(LanguageEndToEnd, InCNoLineHoldsChineseButTheTwoFixedTexts) {
  const auto printed = run_in("C");
  ASSERT_GE(printed.size(), 8u);
  std::string offending;
  for (const auto& [stream, line] : printed) {
    std::vector<std::uint32_t> cps;
    if (!code_points(without(line, kFixedTexts), cps) || has_chinese(cps)) {
      offending += stream + ": " + line + "\n";
    }
  }
  EXPECT_TRUE(offending.empty()) << "lines with Chinese in an English run:\n" << offending;
}

}  // namespace
}  // namespace vget::testing
