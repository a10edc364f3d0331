// A job's record of the segments it fetches, kept beside its segment directory as
// "m3u8/<job>.m3u8": an HLS media playlist of the segment addresses, with the watch page's
// address on a comment line near the top, then the start all the addresses share (when there
// is one) on a comment line, and each segment's file name on a comment line before its address
// or the rest of it after that start. A later job of the same page and video finds it there and
// takes over the segments that job stored.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vget {

struct RecordEntry {
  std::string url;
  std::string tsname;  // as download names the file; "" when the address holds no number
};

bool operator==(const RecordEntry& a, const RecordEntry& b);

struct JobRecord {
  std::string page;  // the watch page's address as typed, byte for byte
  std::vector<RecordEntry> entries;
};

// The file name a record gives the segment at `url`: tsname_from_url's, or "" without one.
std::string record_tsname(std::string_view url);

// "m3u8/" + outputdir + ".m3u8": beside the segment directory, never in it.
std::string record_path(const std::string& outputdir);

// Writes the record's text for the segment addresses `ts_list` a line at a time, each address
// named with record_tsname and written after the shared start (no longer than the playlist's
// own entry, however long the start). The page address may hold any bytes (a typed line can hold
// control characters): it is written percent-encoded, so it stays on its one line and reads back
// exactly. Throws std::runtime_error, before writing anything, for a segment address a
// playlist line cannot hold (empty, with a line break, or starting with "#").
void write_record_text(std::ostream& out, std::string_view page,
                       const std::vector<std::string>& ts_list);

// The same text as one string.
std::string record_text(std::string_view page, const std::vector<std::string>& ts_list);

// The page address and entries of a record's text; nothing when the text is not a whole record
// of this version of the program (no header, no page address before the first entry, an
// address without its name or a name without its address, no end tag) or holds more than
// max_entries entries. Never throws for any text.
std::optional<JobRecord> parse_record(std::string_view text, std::size_t max_entries);

// The page address of a record from its first lines alone (`head`, the start of the file):
// nothing when those lines are not the start of a record of this version or the page's line
// does not end within `head`. Never throws.
std::optional<std::string> record_page(std::string_view head);

// The address up to its query string or fragment: what stays the same when a site hands out
// new tokens for the same segment.
std::string_view address_without_query(std::string_view url);

// Whether a record's text is a whole record of the page `page`, byte for byte, and of the same
// video as `ts_list`: as many entries, each with the same address apart from its query string
// and fragment, and the same file name. Reads the text line by line, keeping none of it. Never
// throws for any text.
bool record_matches(std::string_view text, std::string_view page,
                    const std::vector<std::string>& ts_list);

// Writes the job's record under a temporary name (claimed while written) and renames it into
// place. Throws std::runtime_error naming the file, leaving no temporary file behind.
void write_job_record(const std::string& outputdir, std::string_view page,
                      const std::vector<std::string>& ts_list);

// The newest earlier job (by its name, the time it started) whose record in "m3u8/" matches
// (record_matches) the page address and `ts_list`; `own` (the job asking) is passed over. A
// record of another page is passed over after its first lines; records that cannot be read,
// are not whole, are far larger than `ts_list` calls for or do not match are passed over too.
// A matching record is read a block at a time, never whole. Nothing when none matches. Never
// throws.
std::optional<std::string> find_earlier_job(std::string_view page,
                                            const std::vector<std::string>& ts_list,
                                            const std::string& own) noexcept;

}  // namespace vget
