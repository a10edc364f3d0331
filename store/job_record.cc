#include "store/job_record.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/decimal.h"
#include "common/message.h"
#include "store/file_in_progress.h"
#include "store/held_files.h"
#include "store/working_tree.h"

namespace vget {
namespace {

constexpr std::string_view kHeader = "#EXTM3U";
// Version 2 holds the page address; a version 1 record (without it) is never taken for one.
constexpr std::string_view kRecordTag = "#VGET-RECORD:2";
constexpr std::string_view kPagePrefix = "#VGET-PAGE:";
// What the entries after it are written relative to: a long base would otherwise be written
// again with every entry, and the record grow far larger than the playlist it came from.
// Records without it hold whole addresses.
constexpr std::string_view kBasePrefix = "#VGET-BASE:";
// Only an address holds this; an entry line without it is relative to the base.
constexpr std::string_view kSchemeEnd = "://";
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

// The longest start that every address shares, up to and including a "/", when it holds the
// end of a scheme (so every address written whole can be told from an entry relative to it);
// else "".
std::string_view shared_base(const std::vector<std::string>& ts_list) {
  if (ts_list.empty()) return {};
  std::string_view base = ts_list.front();
  for (const std::string& url : ts_list) {
    const auto end = std::mismatch(base.begin(), base.end(), url.begin(), url.end()).first;
    base = base.substr(0, static_cast<std::size_t>(end - base.begin()));
  }
  const std::size_t slash = base.rfind('/');
  base = slash == std::string_view::npos ? std::string_view() : base.substr(0, slash + 1);
  return base.find(kSchemeEnd) == std::string_view::npos ? std::string_view() : base;
}

// How an address is written after the base: relative when what follows the base can stand on
// a line of its own and cannot be taken for an address.
std::string_view entry_line(std::string_view url, std::string_view base) {
  if (base.empty()) return url;
  const std::string_view rest = url.substr(base.size());
  if (rest.empty() || rest.starts_with('#') || rest.find(kSchemeEnd) != std::string_view::npos) {
    return url;
  }
  return rest;
}

// A record's lines in order, checked as they come: `on_page` is given the page address and
// `on_entry` each entry's file name and address; either answering false makes the lines no
// record. Nothing of the lines is kept but the base, the name waiting for its address and that
// address when it is made from the base.
class RecordReader {
 public:
  using OnPage = std::function<bool(std::string&& page)>;
  using OnEntry = std::function<bool(std::string_view tsname, std::string_view url)>;

  RecordReader(OnPage on_page, OnEntry on_entry)
      : on_page_(std::move(on_page)), on_entry_(std::move(on_entry)) {}

  // Takes the next line without its "\n"; false once the lines cannot be a whole record.
  bool take(std::string_view line) {
    if (failed_) return false;
    // Line ends as an editor on Windows may have saved them.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (ended_) {
      failed_ = !line.empty();
    } else if (!header_) {
      failed_ = line != kHeader;
      header_ = true;
    } else if (line == kRecordTag) {
      tagged_ = true;
    } else if (line == kEndTag) {
      ended_ = true;
    } else if (line.starts_with(kPagePrefix)) {
      std::optional<std::string> page = page_from_field(line.substr(kPagePrefix.size()));
      failed_ = paged_ || entries_ || named_ || !page || !on_page_(std::move(*page));
      paged_ = true;
    } else if (line.starts_with(kBasePrefix)) {
      base_.assign(line.substr(kBasePrefix.size()));
      failed_ =
          !paged_ || based_ || entries_ || named_ || base_.find(kSchemeEnd) == std::string::npos;
      based_ = true;
    } else if (line.starts_with(kNamePrefix)) {
      failed_ = named_;
      name_.assign(line.substr(kNamePrefix.size()));
      named_ = true;
    } else if (!line.empty() && !line.starts_with('#')) {
      failed_ = !paged_ || !named_ || !on_entry_(name_, address(line));
      named_ = false;
      entries_ = true;
    }
    return !failed_;
  }

  // Whether the lines taken make a whole record.
  bool whole() const { return !failed_ && tagged_ && paged_ && ended_ && !named_; }

 private:
  std::string_view address(std::string_view line) {
    if (!based_ || line.find(kSchemeEnd) != std::string_view::npos) return line;
    url_.assign(base_).append(line);
    return url_;
  }

  OnPage on_page_;
  OnEntry on_entry_;
  std::string name_;
  std::string base_;
  std::string url_;
  bool header_ = false, tagged_ = false, paged_ = false, based_ = false, named_ = false;
  bool entries_ = false;
  bool ended_ = false, failed_ = false;
};

// Hands every line of a file, read a block at a time, to the reader; whether they made a whole
// record. Memory stays at a block and the longest line, which may be at most max_line bytes; a
// file that grows past max_bytes meanwhile is no record.
bool read_file_lines(std::istream& in, std::uintmax_t max_bytes, std::size_t max_line,
                     RecordReader& reader) {
  std::vector<char> block(64 * 1024);
  std::string pending;  // the start of a line that goes on in the next block
  for (std::uintmax_t total = 0;;) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    std::string_view data(block.data(), static_cast<std::size_t>(in.gcount()));
    if (data.empty()) break;
    total += data.size();
    if (total > max_bytes) return false;
    for (std::size_t end; (end = data.find('\n')) != std::string_view::npos;) {
      if (pending.size() + end > max_line) return false;
      bool taken;
      if (pending.empty()) {
        taken = reader.take(data.substr(0, end));
      } else {
        pending.append(data.substr(0, end));
        taken = reader.take(pending);
        pending.clear();
      }
      if (!taken) return false;
      data.remove_prefix(end + 1);
    }
    if (pending.size() + data.size() > max_line) return false;
    pending.append(data);
  }
  if (in.bad() || (!pending.empty() && !reader.take(pending))) return false;
  return reader.whole();
}

void check_addresses(const std::vector<std::string>& ts_list) {
  for (const std::string& url : ts_list) {
    if (url.empty() || url.starts_with('#') || url.find_first_of("\r\n") != std::string::npos) {
      throw Failure(message(TextId::address_not_recordable, {outside(url)}));
    }
  }
}

// The name a record gives an entry: its file's, or "" when it has none.
std::string entry_name(SegmentNaming naming, std::string_view url, std::size_t position) {
  return segment_file_name(naming, url, position).value_or("");
}

// Whether two entries share their address up to the query string: then the query is what
// tells them apart, not only a token.
bool query_tells_apart(const std::vector<std::string>& ts_list) {
  std::vector<std::string_view> addresses;
  addresses.reserve(ts_list.size());
  for (const std::string& url : ts_list) addresses.push_back(address_without_query(url));
  std::sort(addresses.begin(), addresses.end());
  return std::adjacent_find(addresses.begin(), addresses.end()) != addresses.end();
}

// Names by address carry the segment's number; names by position say nothing of the entry.
// When only the query tells entries apart, the query must then agree too, or a list in
// another order would take over the wrong files.
bool whole_addresses_must_agree(const std::vector<std::string>& ts_list, SegmentNaming naming) {
  return naming != SegmentNaming::by_address && query_tells_apart(ts_list);
}

// A reader that answers whether the lines are a record of `page` and of the video `ts_list`
// named by `naming`; `whole_address` from whole_addresses_must_agree.
RecordReader matching_reader(std::string_view page, const std::vector<std::string>& ts_list,
                             SegmentNaming naming, bool whole_address, std::size_t& matched) {
  matched = 0;
  return RecordReader(
      [page](std::string&& earlier) { return earlier == page; },
      [&ts_list, naming, whole_address, &matched](std::string_view tsname, std::string_view url) {
        if (matched == ts_list.size()) return false;
        const std::size_t i = matched++;
        const bool same_address =
            whole_address ? url == ts_list[i]
                          : address_without_query(url) == address_without_query(ts_list[i]);
        return same_address && tsname == entry_name(naming, ts_list[i], i);
      });
}

// The page address of a record from its first lines alone (`head`, the start of the file),
// read as the whole record is: nothing when those lines are no start of a record or the
// page's line does not end within `head`.
std::optional<std::string> record_page(std::string_view head) {
  std::optional<std::string> page;
  RecordReader reader(
      [&page](std::string&& found) {
        page = std::move(found);
        return true;
      },
      // An entry before the page: no record (the reader refuses it too).
      [](std::string_view, std::string_view) { return false; });
  while (!page) {
    const std::size_t end = head.find('\n');
    if (end == std::string_view::npos || !reader.take(head.substr(0, end))) return std::nullopt;
    head.remove_prefix(end + 1);
  }
  return page;
}

// The record's text, a line at a time; each entry's name from `naming`, each address after the
// start the addresses share (no longer than the playlist's own entry, however long the start).
void write_record_text(std::ostream& out, std::string_view page,
                       const std::vector<std::string>& ts_list, SegmentNaming naming) {
  check_addresses(ts_list);
  out << kHeader << "\n" << kPreamble << kRecordTag << "\n";
  out << kPagePrefix << page_field(page) << "\n";
  const std::string_view base = shared_base(ts_list);
  if (!base.empty()) out << kBasePrefix << base << "\n";
  for (std::size_t i = 0; i < ts_list.size(); ++i) {
    out << kEntryDuration << kNamePrefix << entry_name(naming, ts_list[i], i) << "\n"
        << entry_line(ts_list[i], base) << "\n";
  }
  out << kEndTag << "\n";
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

// The file, open, when it is a regular file of at most `limit` bytes.
std::optional<std::ifstream> open_bounded(const std::string& path, std::uintmax_t limit) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(fs_path(path), error);
  if (error || status.type() != std::filesystem::file_type::regular) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(fs_path(path), error);
  if (error || size > limit) return std::nullopt;
  std::ifstream in(fs_path(path), std::ios::binary);
  if (!in) return std::nullopt;
  return in;
}

}  // namespace

std::string record_path(const std::string& outputdir) {
  return kSegmentRoot + outputdir + std::string(kRecordSuffix);
}

std::string_view address_without_query(std::string_view url) {
  return url.substr(0, url.find_first_of("?#"));
}

void write_job_record(const std::string& outputdir, std::string_view page,
                      const std::vector<std::string>& ts_list, SegmentNaming naming) {
  const std::string path = record_path(outputdir);
  FileInProgress file(path, outputdir + std::string(kRecordSuffix));
  std::ofstream out;
  if (open_for_writing(out, file.temporary()).error) {
    throw Failure(message(TextId::cannot_create, {outside(path)}));
  }
  write_record_text(out, page, ts_list, naming);
  out.close();
  if (!out) throw Failure(message(TextId::cannot_write, {outside(path)}));
  const std::error_code error = file.put_in_place().error;
  if (error) {
    throw Failure(
        message(TextId::cannot_create_because, {outside(path), outside(error.message())}));
  }
}

std::optional<std::string> find_earlier_job(std::string_view page,
                                            const std::vector<std::string>& ts_list,
                                            SegmentNaming naming, const std::string& own) noexcept {
  try {
    const std::size_t page_line = kPagePrefix.size() + page_field(page).size() + 2;
    std::uintmax_t limit = kSlack + page_line;
    std::size_t longest = 0;
    for (const std::string& url : ts_list) {
      limit += url.size() + kSlackPerEntry;
      longest = std::max(longest, url.size());
    }
    const std::size_t max_line = std::max(page_line, longest + kSlackPerEntry);
    const bool whole_address = whole_addresses_must_agree(ts_list, naming);
    for (const std::string& job : earlier_job_names(own)) {
      const std::string path = record_path(job);
      // Most records are of other pages: their first lines tell, whatever their size.
      const std::optional<std::string> head = read_head(path, kHeadSlack + page_line);
      if (!head || record_page(*head) != page) continue;
      std::optional<std::ifstream> in = open_bounded(path, limit);
      if (!in) continue;
      std::size_t matched = 0;
      RecordReader reader = matching_reader(page, ts_list, naming, whole_address, matched);
      if (read_file_lines(*in, limit, max_line, reader) && matched == ts_list.size()) return job;
    }
  } catch (...) {
    // A record is only a hint: whatever goes wrong, the job fetches every segment itself.
  }
  return std::nullopt;
}

}  // namespace vget
