// Pattern extraction over large inputs, timed beside `grep -c` over the same files in one run:
//  (a)  a watch page of one single line (50 MB) with the player call and the title at its end;
//  (b)  a media playlist of 200,000 segments;
//  (a2) and (b2) the same at twice the size, to show the time grows linearly.
// Usage: resolve_bench [runs]   (default 7; medians are reported)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_stats.h"
#include "resolve/text_patterns.h"
#include "screen/message_text.h"

namespace fs = std::filesystem;

namespace {

using vget::bench::median;

using Clock = std::chrono::steady_clock;

// A piece of markup without line feeds, repeated to fill the page.
std::string make_page(std::size_t size) {
  static const std::string kBlock =
      R"(<div class="thumb-block" id="video_48213"><div class="thumb"><a href="/video48213/)"
      R"(a_sample_title_with_words"><img src="https://img.test/thumbs/48/21/3.jpg" alt="A )"
      R"(sample title"></a></div><p class="title"><a href="/video48213/a_sample" title="A )"
      R"(sample title">A sample title with words</a><span class="duration">12 min</span></p>)"
      R"(<p class="metadata"><span class="bg"><span class="views">1.2M views</span></span>)"
      R"(</p></div>)";
  static const std::string kEnd =
      R"(<h2 class="page-title">The sample video title <span class="duration">12 min</span>)"
      R"(</h2><script>var html5player = new HTML5Player('html5video');)"
      R"(html5player.setVideoHLS('https://cdn.test/videos/hls/ab/cd/master.m3u8?e=1&h=x');)"
      R"(</script></body></html>)";
  // The head names the player script: a lead that starts no match, far from the real call.
  std::string page =
      R"(<!doctype html><html><head><title>x</title><script src="/js/html5player.js">)"
      R"(</script></head><body>)";
  page.reserve(size);
  while (page.size() + kBlock.size() + kEnd.size() <= size) page += kBlock;
  page += kEnd;
  return page;
}

std::string make_media_playlist(std::size_t segments) {
  std::string text =
      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n";
  text.reserve(segments * 32 + 64);
  for (std::size_t i = 0; i < segments; ++i) {
    text += "#EXTINF:10.000,\nhls-720p";
    text += std::to_string(i);
    text += ".ts\n";
  }
  text += "#EXT-X-ENDLIST\n";
  return text;
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  text.resize(static_cast<std::size_t>(fs::file_size(path)));
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

double seconds_of(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return vget::bench::seconds_since(start);
}

// The shell quoting is plain: paths and patterns here hold no single quote but the one escaped.
std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string status_field(const std::string& name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) {
      std::string value = line.substr(name.size() + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      return value;
    }
  }
  return "?";
}

struct Input {
  std::string name;
  fs::path file;
  std::string grep_pattern;
  // Runs the extraction over the text and returns a short summary of what it found.
  std::function<std::string(const std::string&)> extract;
};

struct Row {
  std::string name;
  double megabytes = 0;
  double extract = 0;       // median seconds, text already in memory
  double read_extract = 0;  // median seconds, reading the file included
  double grep = 0;          // median seconds of the whole grep -c process
  std::string found;
  std::string grep_count;  // what grep -c printed, to show it read the file through
};

Row measure(const Input& input, int runs) {
  // grep's count goes to a file: with standard output on /dev/null, GNU grep stops at the first
  // match and would not read the file through.
  const fs::path count_file = input.file.string() + ".count";
  const std::string command = "LC_ALL=C grep -c " + shell_quote(input.grep_pattern) + " " +
                              shell_quote(input.file.string()) + " > " +
                              shell_quote(count_file.string());
  const std::string text = read_file(input.file);
  Row row;
  row.name = input.name;
  row.megabytes = static_cast<double>(text.size()) / 1e6;
  row.found = input.extract(text);
  std::vector<double> extract, read_extract, grep;
  // Interleaved, so that the machine's noise falls on all three alike.
  for (int i = 0; i < runs; ++i) {
    extract.push_back(seconds_of([&] { input.extract(text); }));
    read_extract.push_back(seconds_of([&] { input.extract(read_file(input.file)); }));
    grep.push_back(seconds_of([&] {
      if (std::system(command.c_str()) == -1) throw std::runtime_error("cannot run grep");
    }));
  }
  std::string count = read_file(count_file);
  while (!count.empty() && count.back() == '\n') count.pop_back();
  row.grep_count = count;
  row.extract = median(extract);
  row.read_extract = median(read_extract);
  row.grep = median(grep);
  return row;
}

std::string page_summary(const std::string& page) {
  const auto address = vget::first_capture(vget::TextPattern::kPlayerCall, page);
  const auto title = vget::first_capture(vget::TextPattern::kTitle, page);
  return "address " + address.value_or("(none)") + ", title \"" + title.value_or("(none)") + "\"";
}

std::string playlist_summary(const std::string& playlist) {
  const auto entries = vget::all_captures(vget::TextPattern::kSegmentEntry, playlist);
  return std::to_string(entries.size()) + " entries, last " +
         (entries.empty() ? std::string("(none)") : entries.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::random_device seed;
  const fs::path dir = fs::temp_directory_path() / ("vget-resolve-bench-" + std::to_string(seed()));
  fs::create_directory(dir);
  int exit_code = 0;
  try {
    std::cout << "writing inputs to " << dir.string() << "\n";
    write_file(dir / "page-50MB.html", make_page(50'000'000));
    write_file(dir / "page-100MB.html", make_page(100'000'000));
    write_file(dir / "media-200k.m3u8", make_media_playlist(200'000));
    write_file(dir / "media-400k.m3u8", make_media_playlist(400'000));

    const std::string page_grep = "html5player.setVideoHLS('.\\+')";
    const std::string playlist_grep = ",$";
    const std::vector<Input> inputs = {
        {"(a)  page, one line", dir / "page-50MB.html", page_grep, page_summary},
        {"(a2) page, one line", dir / "page-100MB.html", page_grep, page_summary},
        {"(b)  media, 200k segs", dir / "media-200k.m3u8", playlist_grep, playlist_summary},
        {"(b2) media, 400k segs", dir / "media-400k.m3u8", playlist_grep, playlist_summary},
    };
    const std::string stack_before = status_field("VmStk");

    std::vector<Row> rows;
    for (const Input& input : inputs) rows.push_back(measure(input, runs));

    std::printf("\nmedians of %d runs; grep -c is the whole process (LC_ALL=C)\n", runs);
    std::printf("  page grep: grep -c %s    media grep: grep -c %s\n\n", page_grep.c_str(),
                playlist_grep.c_str());
    std::printf("%-22s %9s %12s %14s %10s %12s %14s\n", "input", "MB", "extract ms", "read+extr ms",
                "grep ms", "extract/grep", "read+extr/grep");
    for (const Row& row : rows) {
      std::printf("%-22s %9.1f %12.2f %14.2f %10.2f %12.2f %14.2f\n", row.name.c_str(),
                  row.megabytes, row.extract * 1e3, row.read_extract * 1e3, row.grep * 1e3,
                  row.extract / row.grep, row.read_extract / row.grep);
    }
    std::printf(
        "\nscaling, twice the input: page extract x%.2f (grep x%.2f), media extract x%.2f "
        "(grep x%.2f)\n",
        rows[1].extract / rows[0].extract, rows[1].grep / rows[0].grep,
        rows[3].extract / rows[2].extract, rows[3].grep / rows[2].grep);
    for (const Row& row : rows) {
      std::printf("found %s: %s; grep -c: %s\n", row.name.c_str(), row.found.c_str(),
                  row.grep_count.c_str());
    }
    std::printf("stack (VmStk) before %s, after %s; peak memory (VmHWM) %s\n", stack_before.c_str(),
                status_field("VmStk").c_str(), status_field("VmHWM").c_str());
  } catch (const vget::Failure& e) {
    std::cerr << "resolve_bench: " << vget::message_text(e.said()) << "\n";
    exit_code = 1;
  } catch (const std::exception& e) {
    std::cerr << "resolve_bench: " << e.what() << "\n";
    exit_code = 1;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return exit_code;
}
