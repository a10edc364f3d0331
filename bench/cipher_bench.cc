// What checking every segment as video and decrypting AES-128 cost a whole job: the real `vget`
// binary fetching the same clear TS video from the local test site, once served in the clear
// and once AES-128 encrypted (the clear bytes the same), and, given a baseline binary built
// from before segments were checked, that binary on the clear job, all in the same rounds with
// no delay. Prints the medians of wall and CPU time (the program's user + system time, read
// from the finished children's resource use) and its peak memory.
//
//   cipher_bench [segments=300] [packets per segment=2660] [rounds=5]
//   CIPHER_BENCH_BASELINE=<vget binary> cipher_bench ...
#include <openssl/evp.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_stats.h"
#include "testing/program_run.h"
#include "testing/test_site.h"

namespace {

namespace fs = std::filesystem;
using vget::bench::median;
using vget::bench::seconds_since;
using vget::testing::Program;
using vget::testing::TempDir;
using vget::testing::TestSite;
using Clock = std::chrono::steady_clock;

constexpr unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Whole TS packets: the sync byte, then any bytes.
std::string ts_body(std::size_t packets, std::mt19937& gen) {
  std::string body(packets * 188, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) {
    body[i] = i % 188 == 0 ? '\x47' : static_cast<char>(gen() & 0xff);
  }
  return body;
}

std::string encrypted(const std::string& clear, std::size_t index) {
  unsigned char iv[16] = {};
  iv[15] = static_cast<unsigned char>(index & 0xff);
  iv[14] = static_cast<unsigned char>((index >> 8) & 0xff);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, kKey, iv);
  std::string out(clear.size() + 16, '\0');
  int n = 0, m = 0;
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  EVP_EncryptUpdate(ctx, to, &n, reinterpret_cast<const unsigned char*>(clear.data()),
                    static_cast<int>(clear.size()));
  EVP_EncryptFinal_ex(ctx, to + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(n + m));
  return out;
}

// A watch page, playlists and segments under /<name>/; the segments' IVs are their sequence
// numbers, as when a playlist names none.
void serve_job(TestSite& site, const std::string& name, const std::vector<std::string>& clear,
               bool encrypt) {
  const std::string dir = "/" + name + "/";
  site.serve_body(dir + "watch", "<html>html5player.setVideoHLS('" + site.base_url() + dir +
                                     "master.m3u8');<h1 class=\"page-title\">bench " + name +
                                     "<span class=\"duration\">1</span></h1>\n");
  site.serve_body(dir + "master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:NAME=\"720p\"\nhls-720p.m3u8\n");
  std::string media = "#EXTM3U\n";
  if (encrypt) {
    media += "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n";
    site.serve_body(dir + "key.bin", std::string(reinterpret_cast<const char*>(kKey), 16));
  }
  for (std::size_t i = 0; i < clear.size(); ++i) {
    const std::string segment = "hls-720p" + std::to_string(i) + ".ts";
    media += "#EXTINF:4.0,\n" + segment + "\n";
    site.serve_body(dir + segment, encrypt ? encrypted(clear[i], i) : clear[i]);
  }
  site.serve_body(dir + "hls-720p.m3u8", media + "#EXT-X-ENDLIST\n");
}

double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run {
  double wall, cpu;
  long rss_kib;
};

Run run_job(const std::string& binary, const TestSite& site, const std::string& page,
            std::uintmax_t expect_bytes) {
  const TempDir dir;
  const double cpu_before = children_cpu_seconds();
  const auto start = Clock::now();
  long rss = 0;
  {
    Program program(binary, dir.path, site.ca_file());
    program.type(page + "\n");
    program.end_input();
    const int status = program.wait(std::chrono::seconds(600));
    rss = program.max_rss_kib();
    std::uintmax_t size = 0;
    for (auto& e : fs::directory_iterator(fs::path(dir.path) / "mp4")) size += e.file_size();
    if (status != 1 || size != expect_bytes) {
      std::cerr << "program run failed: status " << status << ", " << size << " bytes\n"
                << program.err() << "\n";
      std::exit(1);
    }
  }
  return {seconds_since(start), children_cpu_seconds() - cpu_before, rss};
}

struct Series {
  std::vector<double> wall, cpu;
  long rss_kib = 0;
  void add(const Run& r) {
    wall.push_back(r.wall);
    cpu.push_back(r.cpu);
    rss_kib = std::max(rss_kib, r.rss_kib);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t segments = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
  const std::size_t packets = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2660;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  if (!vget::testing::can_run_with_private_ca()) {
    std::cerr << "needs root, unshare and mount\n";
    return 1;
  }
  std::mt19937 gen(1);
  std::vector<std::string> clear;
  for (std::size_t i = 0; i < segments; ++i) clear.push_back(ts_body(packets, gen));
  const std::uintmax_t total = static_cast<std::uintmax_t>(segments) * packets * 188;

  TestSite site;
  serve_job(site, "clear", clear, false);
  serve_job(site, "aes", clear, true);
  const char* baseline = std::getenv("CIPHER_BENCH_BASELINE");
  std::printf("job of %zu segments of %zu bytes, %d rounds, no delay\n", segments, packets * 188,
              rounds);
  Series plain, aes, before;
  const int kinds = baseline != nullptr ? 3 : 2;
  for (int r = 0; r < rounds; ++r) {
    // Each round starts with a different one: a run pays for the writes of the one before.
    for (int k = 0; k < kinds; ++k) {
      switch ((r + k) % kinds) {
        case 0:
          plain.add(run_job(VGET_BINARY, site, site.base_url() + "/clear/watch", total));
          break;
        case 1:
          aes.add(run_job(VGET_BINARY, site, site.base_url() + "/aes/watch", total));
          break;
        default:
          before.add(run_job(baseline, site, site.base_url() + "/clear/watch", total));
      }
    }
  }
  const auto row = [](const char* name, const Series& s) {
    std::printf("%-22s wall median %.3f s   CPU median %.3f s   peak RSS %.1f MiB\n", name,
                median(s.wall), median(s.cpu), static_cast<double>(s.rss_kib) / 1024.0);
  };
  row("clear", plain);
  row("AES-128", aes);
  std::printf("AES-128 / clear: wall %.3f   CPU %.3f (target: CPU at most 1.15)\n",
              median(aes.wall) / median(plain.wall), median(aes.cpu) / median(plain.cpu));
  if (baseline != nullptr) {
    row("baseline, clear", before);
    std::printf("clear / baseline: wall %.3f   CPU %.3f (target: within 1.02)\n",
                median(plain.wall) / median(before.wall), median(plain.cpu) / median(before.cpu));
  }
  return 0;
}
