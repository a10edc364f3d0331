// Peak memory of the real program for long segment lists and large documents, up to the
// start of the downloads: the job is interrupted once its record is written, or ends by itself
// when it refuses the list. The cases:
//  - 120,000 segments of the usual shape (3.6 MB);
//  - 500,000 entries with long tokens, just under the 256 MiB document limit, and the same
//    with one entry more (past the segment count limit);
//  - 100,000 entries, and 3,000 entries, under a path of 4 KB (each address repeats it);
//  - three documents of 250 MiB each (page, master and media playlist, sent gzip-encoded,
//    about 0.75 MB on the wire), and the 500,000 long entries sent gzip-encoded after such a
//    page and master playlist.
// Each is a job typed first in an empty directory, then (when the first wrote its record)
// typed again in the same directory, which reads the first job's record; the record's size is
// printed beside the playlist's.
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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_site.h"
#include "bench/bench_stats.h"
#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_pages.h"
#include "testing/zlib_coding.h"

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
  std::size_t path_bytes;   // a directory of this length above the playlist, repeated in every
                            // segment address
  std::size_t padding_bytes = 0;  // a comment of this length in the page and the master
                                  // playlist (and the media playlist, for one entry), all three
                                  // sent gzip-encoded
};

// gzip of `head`, `padding` bytes of "p" and `tail`, made in pieces: the padding is never held.
std::string gzip_padded(const std::string& head, std::size_t padding, const std::string& tail) {
  vget::testing::ZlibCompressor gzip(vget::testing::kGzipWindow);
  std::string out = gzip.add(head);
  const std::string chunk(1 << 20, 'p');
  for (std::size_t left = padding; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    out += gzip.add(std::string_view(chunk).substr(0, n));
    left -= n;
  }
  return out + gzip.add(tail, vget::testing::ZlibFlush::finish);
}

vget::testing::Reply gzip_reply(std::string compressed) {
  vget::testing::Reply reply;
  reply.body = std::move(compressed);
  reply.headers = {{"Content-Encoding", "gzip"}};
  return reply;
}

// A media playlist of `entries` segment entries "hls-720p<i>.ts?t=<token>".
std::string media_playlist(const List& list) {
  return vget::bench::media_playlist(
      list.entries, list.query_bytes > 0 ? "?t=" + std::string(list.query_bytes, 'k') : "");
}

// gzip of `document` with a comment line of `padding` bytes after its first line.
std::string gzip_with_comment(const std::string& document, std::size_t padding) {
  const std::size_t first_line = document.find('\n') + 1;
  // The tail starts with the first line's own line end, which ends the comment.
  return gzip_padded(document.substr(0, first_line) + "#", padding,
                     document.substr(first_line - 1));
}

// Serves the list's page, master and media playlist under "/<name>/"; the playlist's size
// (decoded) into playlist_bytes.
void serve_list(TestSite& site, const List& list, std::size_t& playlist_bytes) {
  const std::string dir =
      "/" + list.name + "/" + std::string(list.path_bytes, 'd') + (list.path_bytes > 0 ? "/" : "");
  const vget::bench::BenchVideo video = vget::bench::bench_video(site, list.name, dir);
  if (list.padding_bytes > 0) {
    const std::size_t pad = list.padding_bytes;
    site.serve(video.page_path, gzip_reply(gzip_padded(video.page + "<!--", pad, "-->")));
    site.serve(dir + "master.m3u8", gzip_reply(gzip_with_comment(video.master, pad)));
    const std::string media = media_playlist(list);
    if (list.entries > 1) {
      playlist_bytes = media.size();
      site.serve(dir + "hls-720p.m3u8", gzip_reply(gzip_padded(media, 0, "")));
      return;
    }
    site.serve(dir + "hls-720p.m3u8", gzip_reply(gzip_with_comment(media, pad)));
    playlist_bytes = media.size() + 1 + pad + 1;
    // Stored, so the job keeps its record.
    site.serve_body(dir + vget::bench::segment_name(0), vget::testing::ts_text("segment"));
    return;
  }
  std::string media = media_playlist(list);
  playlist_bytes = media.size();
  vget::bench::serve_video(site, video, std::move(media));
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

struct JobPeak {
  long kib = -1;       // -1: the job neither wrote its record nor ended
  std::string record;  // its record's name; "" when it ended without one (refused)
  std::uintmax_t record_bytes = 0;
  std::string last_line;  // its last line on standard error, when it ended by itself
};

// Runs one job of the page until its record is written (the downloads then start) and
// interrupts it, or until it ends by itself; its peak memory.
JobPeak job_peak(const std::string& binary, const std::string& work, TestSite& site,
                 const std::string& page, const std::string& earlier_record) {
  Program program(binary, work, site.ca_file());
  program.type(page + "\n");
  JobPeak peak;
  // wait() samples the program's high-water mark while this watches for the record.
  std::atomic<bool> ended{false};
  std::thread watcher([&] {
    while (!ended.load() && peak.record.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      peak.record = new_record(work, earlier_record);
    }
    if (ended.load()) return;
    // Read at once: a job that stores nothing removes its record again.
    std::error_code error;
    peak.record_bytes = fs::file_size(fs::path(work) / "m3u8" / peak.record, error);
    // Some downloads under way too.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    program.interrupt();
  });
  const int status = program.wait(std::chrono::seconds(300));
  ended = true;
  watcher.join();
  if (status < 0) {
    std::fprintf(stderr, "%s: did not end\n%s\n", binary.c_str(), program.err().c_str());
    return peak;
  }
  if (peak.record.empty()) {
    const std::vector<std::string> lines = vget::testing::split_lines(program.err());
    if (!lines.empty()) peak.last_line = lines.back();
  }
  peak.kib = program.max_rss_kib();
  return peak;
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
  // 500,000 entries of at most 13 + 17 + 3 + 502 + 1 bytes: just under 256 MiB.
  std::vector<List> lists = {
      {"list120k", 120000, 0, 0},
      {"largest", 500000, 502, 0},
      {"count+1", 500001, 502, 0},
      {"path4k", 100000, 0, 4096},
      {"path4k-3k", 3000, 0, 4096},
      {"3docs", 1, 0, 0, std::size_t{250} << 20},
      {"largest-gz", 500000, 502, 0, std::size_t{250} << 20},
  };
  // LIST_BENCH_ONLY=<name>: that case alone.
  if (const char* only = std::getenv("LIST_BENCH_ONLY")) {
    std::erase_if(lists, [only](const List& list) { return list.name != only; });
  }
  std::map<std::string, std::size_t> sizes;
  for (const List& list : lists) serve_list(site, list, sizes[list.name]);
  for (const List& list : lists) {
    std::printf("%s: %zu entries, playlist %.1f MB\n", list.name.c_str(), list.entries,
                static_cast<double>(sizes[list.name]) / 1e6);
  }

  // peaks[binary][list + first/again] in MB; record sizes as a multiple of the playlist's
  std::map<std::string, std::map<std::string, std::vector<double>>> peaks;
  std::map<std::string, std::map<std::string, double>> record_ratio;
  std::map<std::string, std::map<std::string, std::string>> refusal;
  const auto mb = [](long kib) { return static_cast<double>(kib) * 1024 / 1e6; };
  for (int round = 0; round < rounds; ++round) {
    for (const List& list : lists) {
      for (const auto& [who, binary] : binaries) {
        TempDir work;
        const std::string page = site.url("/" + list.name + "/watch");
        const JobPeak first = job_peak(binary, work.path, site, page, "");
        peaks[who][list.name + " first"].push_back(mb(first.kib));
        std::printf("round %d %-9s %-9s first %7.1f MB", round + 1, list.name.c_str(), who.c_str(),
                    mb(first.kib));
        if (first.record.empty()) {
          refusal[who][list.name] = first.last_line;
          std::printf("  ended: %.100s\n", first.last_line.c_str());
        } else {
          record_ratio[who][list.name] =
              static_cast<double>(first.record_bytes) / static_cast<double>(sizes[list.name]);
          const JobPeak again = job_peak(binary, work.path, site, page, first.record);
          peaks[who][list.name + " again"].push_back(mb(again.kib));
          std::printf("  again %7.1f MB  record %.1f MB\n", mb(again.kib),
                      static_cast<double>(first.record_bytes) / 1e6);
        }
        std::fflush(stdout);
      }
    }
  }

  // Job start beside many records of other pages.
  const List small{"small", 5000, 0, 0};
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

  std::printf("\nmedian peak memory (MB) over %d rounds (target: under 300 MB)\n", rounds);
  const auto cell = [&](const std::string& who, const std::string& row) {
    const auto found = peaks[who].find(row);
    return found == peaks[who].end() ? -1.0 : median(found->second);
  };
  for (const List& list : lists) {
    for (const char* run : {" first", " again"}) {
      const std::string row = list.name + run;
      const double now = cell("now", row);
      const double before = binaries.size() > 1 ? cell("baseline", row) : -1;
      if (now < 0 && before < 0) continue;
      std::printf("%-16s now %7.1f", row.c_str(), now);
      if (before >= 0) std::printf("  baseline %7.1f", before);
      if (now > 0 && before > 0) std::printf("  now/baseline %.2f", now / before);
      std::printf("\n");
    }
  }
  std::printf(
      "\nrecord size / playlist size (target: at most 2), or the line the job ended with\n");
  for (const List& list : lists) {
    for (const auto& [who, binary] : binaries) {
      if (record_ratio[who].contains(list.name)) {
        std::printf("%-10s %-9s %.2f\n", list.name.c_str(), who.c_str(),
                    record_ratio[who][list.name]);
      } else {
        std::printf("%-10s %-9s %.160s\n", list.name.c_str(), who.c_str(),
                    refusal[who][list.name].c_str());
      }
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
