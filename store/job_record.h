// A job's record of the segments it fetches, kept beside its segment directory as
// "m3u8/<job>.m3u8": an HLS media playlist of the absolute segment addresses, which opens in a
// player, with each segment's file name on a comment line before its address. A later job of
// the same video finds it there and takes over the segments that job stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vget {

struct RecordEntry {
  std::string url;
  std::string tsname;  // as download names the file; "" when the address holds no number
};

bool operator==(const RecordEntry& a, const RecordEntry& b);

// One entry per address, in order, each named with tsname_from_url.
std::vector<RecordEntry> record_entries(const std::vector<std::string>& ts_list);

// "m3u8/" + outputdir + ".m3u8": beside the segment directory, never in it.
std::string record_path(const std::string& outputdir);

// The record's text. Throws std::runtime_error for an address a playlist line cannot hold
// (empty, with a line break, or starting with "#").
std::string record_text(const std::vector<RecordEntry>& entries);

// The entries of a record's text; nothing when the text is not a whole record of this program
// (no header, an address without its name or a name without its address, no end tag) or holds
// more than max_entries entries. Never throws for any text.
std::optional<std::vector<RecordEntry>> parse_record(std::string_view text,
                                                     std::size_t max_entries);

// The address up to its query string or fragment: what stays the same when a site hands out
// new tokens for the same segment.
std::string_view address_without_query(std::string_view url);

// Whether an earlier record is of the same video: as many entries, each with the same address
// apart from its query string and fragment, and the same file name.
bool same_video(const std::vector<RecordEntry>& earlier, const std::vector<RecordEntry>& now);

// Writes the job's record under a temporary name (claimed while written) and renames it into
// place. Throws std::runtime_error naming the file, leaving no temporary file behind.
void write_job_record(const std::string& outputdir, const std::vector<RecordEntry>& entries);

// The newest earlier job (by its name, the time it started) whose record in "m3u8/" is of the
// same video as `entries`; `own` (the job asking) is passed over. Records that cannot be read,
// are not whole, are far larger than `entries` calls for or do not match are passed over.
// Nothing when none matches. Never throws.
std::optional<std::string> find_earlier_job(const std::vector<RecordEntry>& entries,
                                            const std::string& own) noexcept;

}  // namespace vget
