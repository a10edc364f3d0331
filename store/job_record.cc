#include "store/job_record.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "common/console.h"
#include "common/decimal.h"
#include "store/file_in_progress.h"
#include "store/held_files.h"
#include "store/ts_name.h"
#include "store/working_tree.h"

namespace vget {
namespace {

constexpr std::string_view kHeader = "#EXTM3U";
constexpr std::string_view kRecordTag = "#VGET-RECORD:1";
// A comment line to players (it does not start with "#EXT"), so the file stays a playlist.
constexpr std::string_view kNamePrefix = "#VGET-SEGMENT:";
constexpr std::string_view kEndTag = "#EXT-X-ENDLIST";
constexpr std::string_view kRecordSuffix = ".m3u8";

// The program does not learn the segments' durations; players take the real times from the
// segments themselves, the playlist only needs a duration per entry.
constexpr std::string_view kPreamble =
    "#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
    "#EXT-X-PLAYLIST-TYPE:VOD\n";
constexpr std::string_view kEntryDuration = "#EXTINF:10,\n";

// Room for each address's query string to differ from the new job's (new tokens).
constexpr std::uintmax_t kSlackPerEntry = 2048;
constexpr std::uintmax_t kSlack = 64 * 1024;

bool is_job_name(std::string_view name) {
  return name.size() <= 20 && is_decimal(name);
}

// Newest first: job names are decimal seconds without leading zeros.
bool newer(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() > b.size() : a > b;
}

std::vector<std::string> earlier_job_names(const std::string& own) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const std::string& file : list_names(kSegmentRoot, ignored)) {
    if (!file.ends_with(kRecordSuffix)) continue;
    const std::string job = file.substr(0, file.size() - kRecordSuffix.size());
    if (is_job_name(job) && job != own) names.push_back(job);
  }
  std::sort(names.begin(), names.end(), newer);
  return names;
}

// The file's bytes when it is a regular file of at most `limit` bytes.
std::optional<std::string> read_bounded(const std::string& path, std::uintmax_t limit) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(fs_path(path), error);
  if (error || status.type() != std::filesystem::file_type::regular) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(fs_path(path), error);
  if (error || size > limit) return std::nullopt;
  std::ifstream in(fs_path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  // A file that grew meanwhile is not the record that was measured.
  if (static_cast<std::uintmax_t>(in.gcount()) != size || in.peek() != EOF) return std::nullopt;
  return text;
}

}  // namespace

bool operator==(const RecordEntry& a, const RecordEntry& b) {
  return a.url == b.url && a.tsname == b.tsname;
}

std::vector<RecordEntry> record_entries(const std::vector<std::string>& ts_list) {
  std::vector<RecordEntry> entries;
  entries.reserve(ts_list.size());
  for (const std::string& url : ts_list)
    entries.push_back({url, tsname_from_url(url).value_or("")});
  return entries;
}

std::string record_path(const std::string& outputdir) {
  return kSegmentRoot + outputdir + std::string(kRecordSuffix);
}

std::string record_text(const std::vector<RecordEntry>& entries) {
  std::string text;
  text.append(kHeader).append("\n").append(kPreamble).append(kRecordTag).append("\n");
  for (const RecordEntry& entry : entries) {
    const auto unsafe = [](std::string_view s) {
      return s.find_first_of("\r\n") != std::string_view::npos;
    };
    if (entry.url.empty() || entry.url.starts_with('#') || unsafe(entry.url) ||
        unsafe(entry.tsname)) {
      throw std::runtime_error("segment address " + one_line(entry.url) +
                               " cannot be written to a playlist");
    }
    text.append(kEntryDuration).append(kNamePrefix).append(entry.tsname).append("\n");
    text.append(entry.url).append("\n");
  }
  text.append(kEndTag).append("\n");
  return text;
}

std::optional<std::vector<RecordEntry>> parse_record(std::string_view text,
                                                     std::size_t max_entries) {
  std::vector<RecordEntry> entries;
  // The name waiting for its address (a flag beside it: GCC 12 misreads an optional here).
  std::string_view name;
  bool named = false;
  bool header = false;
  bool tagged = false;
  bool ended = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Line ends as an editor on Windows may have saved them.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (ended) {
      if (!line.empty()) return std::nullopt;
      continue;
    }
    if (!header) {
      if (line != kHeader) return std::nullopt;
      header = true;
    } else if (line == kRecordTag) {
      tagged = true;
    } else if (line == kEndTag) {
      ended = true;
    } else if (line.starts_with(kNamePrefix)) {
      if (named) return std::nullopt;
      name = line.substr(kNamePrefix.size());
      named = true;
    } else if (line.empty() || line.starts_with('#')) {
      continue;
    } else {
      if (!named || entries.size() >= max_entries) return std::nullopt;
      entries.push_back({std::string(line), std::string(name)});
      named = false;
    }
  }
  if (!tagged || !ended || named) return std::nullopt;
  return entries;
}

std::string_view address_without_query(std::string_view url) {
  return url.substr(0, url.find_first_of("?#"));
}

bool same_video(const std::vector<RecordEntry>& earlier, const std::vector<RecordEntry>& now) {
  return std::equal(earlier.begin(), earlier.end(), now.begin(), now.end(),
                    [](const RecordEntry& a, const RecordEntry& b) {
                      return a.tsname == b.tsname &&
                             address_without_query(a.url) == address_without_query(b.url);
                    });
}

void write_job_record(const std::string& outputdir, const std::vector<RecordEntry>& entries) {
  const std::string text = record_text(entries);
  const std::string path = record_path(outputdir);
  FileInProgress file(path, outputdir + std::string(kRecordSuffix));
  std::ofstream out;
  if (open_for_writing(out, file.temporary()).error) {
    throw std::runtime_error("cannot create " + one_line(path));
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + one_line(path));
  const std::error_code error = file.put_in_place().error;
  if (error) throw std::runtime_error("cannot create " + one_line(path) + ": " + error.message());
}

std::optional<std::string> find_earlier_job(const std::vector<RecordEntry>& entries,
                                            const std::string& own) noexcept {
  try {
    std::uintmax_t limit = kSlack;
    for (const RecordEntry& entry : entries) {
      limit += entry.url.size() + entry.tsname.size() + kSlackPerEntry;
    }
    for (const std::string& job : earlier_job_names(own)) {
      const std::optional<std::string> text = read_bounded(record_path(job), limit);
      if (!text) continue;
      const auto earlier = parse_record(*text, entries.size());
      if (earlier && same_video(*earlier, entries)) return job;
    }
  } catch (...) {
    // A record is only a hint: whatever goes wrong, the job fetches every segment itself.
  }
  return std::nullopt;
}

}  // namespace vget
