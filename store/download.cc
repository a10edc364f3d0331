#include "store/download.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "common/console.h"
#include "store/ts_name.h"
#include "store/working_tree.h"

namespace vget {
namespace {

// A name no worker (of this or another process) shares and the merge never takes for a
// segment: it starts with "." and does not end in a number plus three characters.
std::string temporary_name(const std::string& tsname) {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t process_tag = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }();
  return "." + tsname + "." + std::to_string(process_tag) + "-" + std::to_string(++counter) +
         ".part";
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Writes the body under a temporary name and renames it into place, so the segment directory
// only ever holds complete segments.
void store_segment(const std::string& dir, const std::string& tsname, const std::string& body) {
  const std::filesystem::path temporary = fs_path(dir + temporary_name(tsname));
  try {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + one_line(utf8_name(temporary)));
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + one_line(utf8_name(temporary)));
    std::error_code error;
    std::filesystem::rename(temporary, fs_path(dir + tsname), error);
    if (error) {
      throw std::runtime_error("cannot rename " + one_line(utf8_name(temporary)) + " to " +
                               one_line(tsname) + ": " + error.message());
    }
  } catch (...) {
    remove_quietly(temporary);
    throw;
  }
}

bool cancelled(const FetchOptions& fetch) {
  return fetch.cancel != nullptr && fetch.cancel->load();
}

}  // namespace

std::uint64_t download_once(const std::string& url, const std::string& outputdir,
                            const FetchOptions& fetch) {
  ensure_directory(kSegmentRoot);
  FetchOptions options = fetch;
  options.timeout_seconds = kSegmentTimeoutSeconds;
  const FetchResult result = http_get(url, options);
  // An error page is not video data: storing it would corrupt the output.
  if (result.status < 200 || result.status > 299) {
    throw std::runtime_error(one_line(url) + ": HTTP status " + std::to_string(result.status));
  }
  const std::optional<std::string> tsname = tsname_from_url(url);
  if (!tsname) throw std::runtime_error(one_line(url) + ": no segment number in the address");
  print_line(*tsname);
  const std::string dir = segment_dir(outputdir);
  ensure_directory(dir);
  store_segment(dir, *tsname, result.body);
  print_line(*tsname);
  return result.body.size();
}

bool download(const std::string& url, const std::string& outputdir, const FetchOptions& fetch,
              std::uint64_t* stored_bytes) {
  for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
    if (cancelled(fetch)) return false;
    try {
      const std::uint64_t size = download_once(url, outputdir, fetch);
      if (stored_bytes != nullptr) *stored_bytes = size;
      return true;
    } catch (...) {
      // Any failure only ends this attempt; the caller learns the outcome from the result.
    }
  }
  return false;
}

}  // namespace vget
