#include "store/download.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/console.h"
#include "store/file_claim.h"
#include "store/ts_name.h"
#include "store/working_tree.h"

namespace vget {
namespace {

// The segment's file while its body arrives: written under a temporary name in the job's
// directory and renamed into place once whole, so the directory only ever holds complete
// segments. Whatever was not put in place is removed again.
class SegmentFile {
 public:
  SegmentFile(std::string dir, std::string tsname)
      : dir_(std::move(dir)), tsname_(std::move(tsname)) {}
  ~SegmentFile() {
    if (temporary_.empty() || placed_) return;
    out_.close();
    // Still claimed: nobody else can have taken the name meanwhile.
    remove_quietly(temporary_);
  }
  SegmentFile(const SegmentFile&) = delete;
  SegmentFile& operator=(const SegmentFile&) = delete;

  void write(std::string_view piece) {
    open();
    if (pending_.size() + piece.size() > kPendingBytes) flush();
    if (piece.size() >= kPendingBytes) {
      write_out(piece);
    } else {
      pending_.append(piece);
    }
  }

  void put_in_place() {
    open();
    flush();
    out_.close();
    if (!out_) throw std::runtime_error("cannot write " + one_line(temporary_));
    std::error_code error;
    std::filesystem::rename(fs_path(temporary_), fs_path(dir_ + tsname_), error);
    if (error) {
      throw std::runtime_error("cannot rename " + one_line(temporary_) + " to " +
                               one_line(tsname_) + ": " + error.message());
    }
    placed_ = true;
  }

 private:
  // Pieces arrive in TLS records of at most 16 KiB; gathering them saves system calls.
  static constexpr std::size_t kPendingBytes = std::size_t{1} << 18;

  void write_out(std::string_view bytes) {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_) throw std::runtime_error("cannot write " + one_line(temporary_));
  }

  void flush() {
    write_out(pending_);
    pending_.clear();
  }

  // The job's directory and the file are made with the first piece (or at the end, for an
  // empty body).
  void open() {
    if (!temporary_.empty()) return;
    pending_.reserve(kPendingBytes);
    ensure_directory(dir_);
    temporary_ = dir_ + temporary_name(tsname_);
    // Claimed until it is renamed or removed, so that clearing up after killed runs (by
    // another instance, say) leaves it alone.
    claim_ = std::make_unique<FileClaim>(temporary_);
    out_.open(fs_path(temporary_), std::ios::binary | std::ios::trunc);
    if (!out_) throw std::runtime_error("cannot create " + one_line(temporary_));
  }

  std::string dir_;
  std::string tsname_;
  std::string temporary_;
  std::unique_ptr<FileClaim> claim_;
  std::ofstream out_;
  std::string pending_;
  bool placed_ = false;
};

bool cancelled(const FetchOptions& fetch) {
  return fetch.cancel != nullptr && fetch.cancel->load();
}

}  // namespace

std::uint64_t download_once(const std::string& url, const std::string& outputdir,
                            const FetchOptions& fetch) {
  ensure_directory(kSegmentRoot);
  FetchOptions options = fetch;
  options.timeout_seconds = kSegmentTimeoutSeconds;
  const std::optional<std::string> tsname = tsname_from_url(url);
  const auto check = [&](long status) {
    // An error page is not video data: storing it would corrupt the output.
    if (status < 200 || status > 299) {
      throw std::runtime_error(one_line(url) + ": HTTP status " + std::to_string(status));
    }
    if (!tsname) throw std::runtime_error(one_line(url) + ": no segment number in the address");
  };
  // Used only once check() has passed, so only with a name.
  SegmentFile file(segment_dir(outputdir), tsname.value_or(""));
  // The body goes to disk as it arrives. A failure to store it is a failure after the name was
  // known, so the name is printed once for it, as when the file cannot be put in place.
  bool storing_failed = false;
  std::uint64_t stored = 0;
  long status = 0;
  try {
    status = http_get(
        url,
        [&](long piece_status, std::string_view piece) {
          check(piece_status);
          try {
            file.write(piece);
            stored += piece.size();
          } catch (...) {
            storing_failed = true;
            throw;
          }
        },
        options);
  } catch (...) {
    if (storing_failed) print_line(*tsname);
    throw;
  }
  check(status);
  print_line(*tsname);
  file.put_in_place();
  print_line(*tsname);
  return stored;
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
