#include "store/job_record.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "common/console.h"
#include "common/decimal.h"
#include "store/file_in_progress.h"
#include "store/ts_name.h"
#include "store/working_tree.h"

namespace vget {
namespace {

constexpr std::string_view kHeader = "#EXTM3U";
// Version 2 holds the page address; a version 1 record (without it) is never taken for one.
constexpr std::string_view kRecordTag = "#VGET-RECORD:2";
constexpr std::string_view kPagePrefix = "#VGET-PAGE:";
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
// Room before the page's line for the header lines, as this program or an editor leaves them.
constexpr std::size_t kHeadSlack = 4096;

// Kept as it is in the page's line: printable ASCII but "%". Everything else (line breaks and
// other control characters, blanks, bytes of other characters) is written as %XX, so the line
// cannot be broken or read differently and reads back to the same bytes.
bool kept_in_page_line(unsigned char c) { return c > 0x20 && c < 0x7f && c != '%'; }

std::string page_field(std::string_view page) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string field;
  field.reserve(page.size());
  for (const char ch : page) {
    const auto c = static_cast<unsigned char>(ch);
    if (kept_in_page_line(c)) {
      field.push_back(ch);
    } else {
      field.push_back('%');
      field.push_back(kHex[c >> 4]);
      field.push_back(kHex[c & 0xf]);
    }
  }
  return field;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The page address back from its line; nothing for text page_field never writes.
std::optional<std::string> page_from_field(std::string_view field) {
  std::string page;
  page.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c != '%') {
      if (!kept_in_page_line(c)) return std::nullopt;
      page.push_back(field[i]);
      continue;
    }
    if (field.size() - i < 3) return std::nullopt;
    const int high = hex_digit(field[i + 1]);
    const int low = hex_digit(field[i + 2]);
    if (high < 0 || low < 0 || kept_in_page_line(static_cast<unsigned char>(high * 16 + low))) {
      return std::nullopt;
    }
    page.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return page;
}

// The next line of `text`, taken off its front, without its "\n" (and a "\r" before it, as an
// editor on Windows may save it); `whole` tells whether a line end followed.
std::string_view next_line(std::string_view& text, bool& whole) {
  const std::size_t end = text.find('\n');
  whole = end != std::string_view::npos;
  std::string_view line = text.substr(0, end);
  text.remove_prefix(whole ? end + 1 : text.size());
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

bool is_job_name(std::string_view name) { return name.size() <= 20 && is_decimal(name); }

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

// The first bytes of the file, at most `limit`, when it is a regular file.
std::optional<std::string> read_head(const std::string& path, std::size_t limit) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(fs_path(path), error);
  if (error || status.type() != std::filesystem::file_type::regular) return std::nullopt;
  std::ifstream in(fs_path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string head(limit, '\0');
  in.read(head.data(), static_cast<std::streamsize>(limit));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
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

std::string record_text(std::string_view page, const std::vector<RecordEntry>& entries) {
  std::string text;
  text.append(kHeader).append("\n").append(kPreamble).append(kRecordTag).append("\n");
  text.append(kPagePrefix).append(page_field(page)).append("\n");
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

std::optional<JobRecord> parse_record(std::string_view text, std::size_t max_entries) {
  JobRecord record;
  std::vector<RecordEntry>& entries = record.entries;
  bool paged = false;
  // The name waiting for its address (a flag beside it: GCC 12 misreads an optional here).
  std::string_view name;
  bool named = false;
  bool header = false;
  bool tagged = false;
  bool ended = false;
  while (!text.empty()) {
    bool whole = false;
    const std::string_view line = next_line(text, whole);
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
    } else if (line.starts_with(kPagePrefix)) {
      if (paged || !entries.empty() || named) return std::nullopt;
      std::optional<std::string> page = page_from_field(line.substr(kPagePrefix.size()));
      if (!page) return std::nullopt;
      record.page = std::move(*page);
      paged = true;
    } else if (line.starts_with(kNamePrefix)) {
      if (named) return std::nullopt;
      name = line.substr(kNamePrefix.size());
      named = true;
    } else if (line.empty() || line.starts_with('#')) {
      continue;
    } else {
      if (!paged || !named || entries.size() >= max_entries) return std::nullopt;
      entries.push_back({std::string(line), std::string(name)});
      named = false;
    }
  }
  if (!tagged || !paged || !ended || named) return std::nullopt;
  return record;
}

std::optional<std::string> record_page(std::string_view head) {
  bool tagged = false;
  for (bool first = true; !head.empty(); first = false) {
    bool whole = false;
    const std::string_view line = next_line(head, whole);
    if (!whole) return std::nullopt;
    if (first) {
      if (line != kHeader) return std::nullopt;
    } else if (line == kRecordTag) {
      tagged = true;
    } else if (line.starts_with(kPagePrefix)) {
      if (!tagged) return std::nullopt;
      return page_from_field(line.substr(kPagePrefix.size()));
    } else if (!line.empty() && !line.starts_with('#')) {
      return std::nullopt;  // an entry: no page before it
    }
  }
  return std::nullopt;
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

void write_job_record(const std::string& outputdir, std::string_view page,
                      const std::vector<RecordEntry>& entries) {
  const std::string text = record_text(page, entries);
  const std::string path = record_path(outputdir);
  FileInProgress file(path, outputdir + std::string(kRecordSuffix));
  std::ofstream out(fs_path(file.temporary()), std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + one_line(path));
  const std::error_code error = file.put_in_place().error;
  if (error) throw std::runtime_error("cannot create " + one_line(path) + ": " + error.message());
}

std::optional<std::string> find_earlier_job(std::string_view page,
                                            const std::vector<RecordEntry>& entries,
                                            const std::string& own) noexcept {
  try {
    const std::size_t page_line = kPagePrefix.size() + page_field(page).size() + 2;
    std::uintmax_t limit = kSlack + page_line;
    for (const RecordEntry& entry : entries) {
      limit += entry.url.size() + entry.tsname.size() + kSlackPerEntry;
    }
    for (const std::string& job : earlier_job_names(own)) {
      const std::string path = record_path(job);
      // Most records are of other pages: their first lines tell, whatever their size.
      const std::optional<std::string> head = read_head(path, kHeadSlack + page_line);
      if (!head || record_page(*head) != page) continue;
      const std::optional<std::string> text = read_bounded(path, limit);
      if (!text) continue;
      const auto earlier = parse_record(*text, entries.size());
      if (earlier && earlier->page == page && same_video(earlier->entries, entries)) return job;
    }
  } catch (...) {
    // A record is only a hint: whatever goes wrong, the job fetches every segment itself.
  }
  return std::nullopt;
}

}  // namespace vget
