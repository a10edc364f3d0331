// Peak memory of the real program for long segment lists, up to the start of the downloads:
// the job is interrupted once its record is written. Two lists: 200,000 segments of the usual
// shape, and the largest media playlist a job accepts (500,000 entries, just under the 256 MiB
// document limit). Each is a job typed first in an empty directory, then typed again in the
// same directory (which reads the first job's record).
//
// Then the time from the typed address to the job's record (the start of the downloads) for a
// job of 5,000 segments, in an empty "m3u8/" and beside 1,000 records of other pages' jobs of
// as many segments, each in the format of the binary's version.
//
//   list_bench [rounds=3] [baseline vget binary]
//
// With a baseline binary (e.g. one built from an earlier commit) each round runs it too, so the
// figures before and after come from one run; prints per-row medians and their ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_stats.h"
#include "testing/program_run.h"
#include "testing/test_site.h"

namespace {

namespace fs = std::filesystem;
using vget::bench::median;
using vget::testing::Program;
using vget::testing::TempDir;
using vget::testing::TestSite;

struct List {
  std::string name;
  std::size_t entries;
  std::size_t query_bytes;  // a token after each entry, to reach a given playlist size
};

// A media playlist of `entries` segment entries "hls-720p<i>.ts?t=<token>".
std::string media_playlist(const List& list) {
  const std::string token(list.query_bytes, 'k');
  std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n";
  media.reserve(list.entries * (list.query_bytes + 32));
  for (std::size_t i = 0; i < list.entries; ++i) {
    media += "#EXTINF:4.0,\nhls-720p" + std::to_string(i) + ".ts";
    if (list.query_bytes > 0) media += "?t=" + token;
    media += "\n";
  }
  return media + "#EXT-X-ENDLIST\n";
}

void serve_list(TestSite& site, const List& list, std::size_t& playlist_bytes) {
  const std::string dir = "/" + list.name + "/";
  site.serve_body(dir + "watch", "<html>html5player.setVideoHLS('" + site.url(dir) +
                                     "master.m3u8');<h1 class=\"page-title\">bench " + list.name +
                                     "<span class=\"duration\">1</span></h1>\n");
  site.serve_body(dir + "master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:NAME=\"720p\"\nhls-720p.m3u8\n");
  std::string media = media_playlist(list);
  playlist_bytes = media.size();
  site.serve_body(dir + "hls-720p.m3u8", std::move(media));
}

// A record (a finished file whose name is all digits) in the work directory's "m3u8/" that
// is not `except`.
std::string new_record(const std::string& work, const std::string& except) {
  std::error_code error;
  for (fs::directory_iterator it(fs::path(work) / "m3u8", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 5 && name.ends_with(".m3u8") && name[0] != '.' && name != except) {
      return name;
    }
  }
  return "";
}

// Runs one job of the page until its record is written (the downloads then start), interrupts
// it and returns its peak memory in KiB; -1 if the record never came.
long job_peak_kib(const std::string& binary, const std::string& work, TestSite& site,
                  const std::string& page, const std::string& earlier_record, std::string& record) {
  Program program(binary, work, site.ca_file());
  program.type(page + "\n");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  record.clear();
  while (record.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    record = new_record(work, earlier_record);
  }
  // Some downloads under way too.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  program.interrupt();
  const int status = program.wait(std::chrono::seconds(120));
  if (record.empty() || status != 130) {
    std::fprintf(stderr, "%s: no record or status %d\n%s\n", binary.c_str(), status,
                 program.err().c_str());
    return -1;
  }
  return program.max_rss_kib();
}

// A record of another page's job of `entries` segments, as a binary of that version writes it.
std::string unrelated_record(bool with_page, int k, std::size_t entries) {
  std::string text =
      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
      "#EXT-X-PLAYLIST-TYPE:VOD\n";
  text += with_page
              ? "#VGET-RECORD:2\n#VGET-PAGE:https://other.test/watch?v=" + std::to_string(k) + "\n"
              : std::string("#VGET-RECORD:1\n");
  for (std::size_t i = 0; i < entries; ++i) {
    text += "#EXTINF:10,\n#VGET-SEGMENT:" + std::to_string(i) + ".ts\nhttps://other.test/" +
            std::to_string(k) + "/hls-720p" + std::to_string(i) + ".ts\n";
  }
  return text + "#EXT-X-ENDLIST\n";
}

// Seconds from the typed address to the job's record.
double seconds_to_record(const std::string& binary, const std::string& work, TestSite& site,
                         const std::string& page) {
  Program program(binary, work, site.ca_file());
  const auto start = std::chrono::steady_clock::now();
  program.type(page + "\n");
  const auto deadline = start + std::chrono::seconds(300);
  std::string record;
  const auto is_unrelated = [](const std::string& name) { return name.starts_with("1000"); };
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    record.clear();
    for (fs::directory_iterator it(fs::path(work) / "m3u8", error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.ends_with(".m3u8") && name[0] != '.' && !is_unrelated(name)) record = name;
    }
    if (!record.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double seconds = vget::bench::seconds_since(start);
  program.interrupt();
  program.wait(std::chrono::seconds(120));
  return record.empty() ? -1 : seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (!vget::testing::can_run_with_private_ca()) {
    std::fprintf(stderr, "needs root, unshare and mount\n");
    return 1;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<std::pair<std::string, std::string>> binaries = {{"now", VGET_BINARY}};
  if (argc > 2) binaries.emplace_back("baseline", argv[2]);

  TestSite site;
  // 500,000 entries of at most 13 + 17 + 3 + 490 + 1 bytes: just under 256 MiB.
  const std::vector<List> lists = {{"list200k", 200000, 0}, {"largest", 500000, 490}};
  std::map<std::string, std::size_t> sizes;
  for (const List& list : lists) serve_list(site, list, sizes[list.name]);
  for (const List& list : lists) {
    std::printf("%s: %zu entries, playlist %.1f MB\n", list.name.c_str(), list.entries,
                static_cast<double>(sizes[list.name]) / 1e6);
  }

  // peaks[binary][list + first/again] in MB
  std::map<std::string, std::map<std::string, std::vector<double>>> peaks;
  for (int round = 0; round < rounds; ++round) {
    for (const List& list : lists) {
      for (const auto& [who, binary] : binaries) {
        TempDir work;
        const std::string page = site.url("/" + list.name + "/watch");
        std::string first_record, again_record;
        const long first = job_peak_kib(binary, work.path, site, page, "", first_record);
        const long again = job_peak_kib(binary, work.path, site, page, first_record, again_record);
        peaks[who][list.name + " first"].push_back(static_cast<double>(first) * 1024 / 1e6);
        peaks[who][list.name + " again"].push_back(static_cast<double>(again) * 1024 / 1e6);
        std::printf("round %d %-8s %-9s first %7.1f MB  again %7.1f MB\n", round + 1,
                    list.name.c_str(), who.c_str(), static_cast<double>(first) * 1024 / 1e6,
                    static_cast<double>(again) * 1024 / 1e6);
        std::fflush(stdout);
      }
    }
  }

  // Job start beside many records of other pages.
  const List small{"small", 5000, 0};
  std::size_t small_bytes = 0;
  serve_list(site, small, small_bytes);
  std::map<std::string, std::map<std::string, std::vector<double>>> starts;
  for (int round = 0; round < rounds; ++round) {
    for (const auto& [who, binary] : binaries) {
      for (const int unrelated : {0, 1000}) {
        TempDir work;
        fs::create_directories(fs::path(work.path) / "m3u8");
        // Job names far in the past ("1000..."), so never taken for the new job's.
        for (int k = 0; k < unrelated; ++k) {
          std::ofstream(fs::path(work.path) / "m3u8" / (std::to_string(1000000 + k) + ".m3u8"),
                        std::ios::binary)
              << unrelated_record(who == "now", k, small.entries);
        }
        const double seconds = seconds_to_record(binary, work.path, site, site.url("/small/watch"));
        const std::string row = std::to_string(unrelated) + " other records";
        starts[who][row].push_back(seconds);
        std::printf("round %d job start, %-17s %-9s %.3f s\n", round + 1, row.c_str(), who.c_str(),
                    seconds);
        std::fflush(stdout);
      }
    }
  }

  std::printf("\nmedian peak memory (MB) over %d rounds\n", rounds);
  for (const List& list : lists) {
    for (const char* run : {" first", " again"}) {
      const std::string row = list.name + run;
      const double now = median(peaks["now"][row]);
      std::printf("%-16s now %7.1f (%.2f x playlist)", row.c_str(), now,
                  now * 1e6 / static_cast<double>(sizes[list.name]));
      if (binaries.size() > 1) {
        const double before = median(peaks["baseline"][row]);
        std::printf("  baseline %7.1f  now/baseline %.2f", before, now / before);
      }
      std::printf("\n");
    }
  }
  std::printf("\nmedian time from the address to the record, 5,000 segments (s)\n");
  for (const char* row : {"0 other records", "1000 other records"}) {
    const double now = median(starts["now"][row]);
    std::printf("%-19s now %.3f", row, now);
    if (binaries.size() > 1) {
      const double before = median(starts["baseline"][row]);
      std::printf("  baseline %.3f  now/baseline %.2f", before, now / before);
    }
    std::printf("\n");
  }
  return 0;
}
