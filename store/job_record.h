// A job's record of the segments it fetches, kept beside its segment directory as
// "m3u8/<job>.m3u8": an HLS media playlist of the segment addresses, with the watch page's
// address on a comment line near the top, then the start all the addresses share (when there
// is one) on a comment line, and each segment's file name on a comment line before its address
// or the rest of it after that start. A later job of the same page and video finds it there and
// takes over the segments that job stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/segment_naming.h"

namespace vget {

// "m3u8/" + outputdir + ".m3u8": beside the segment directory, never in it.
std::string record_path(const std::string& outputdir);

// The address up to its query string or fragment: what stays the same when a site hands out
// new tokens for the same segment.
std::string_view address_without_query(std::string_view url);

// Writes the job's record of the segment addresses `ts_list`, each entry with the file name
// `naming` gives it ("" for an entry without one) and each address written after the start
// the addresses share, under a temporary name (claimed while written) and renames it into place.
// The page address may hold any bytes (a typed line can hold control characters): it is written
// percent-encoded, so it stays on its one line and reads back exactly. Throws a Failure
// naming the file, leaving no temporary file behind; and before writing anything for a segment
// address a playlist line cannot hold (empty, with a line break, or starting with "#").
void write_job_record(const std::string& outputdir, std::string_view page,
                      const std::vector<std::string>& ts_list, SegmentNaming naming);

// The newest earlier job (by its name, the time it started) whose record in "m3u8/" is a whole
// record of this version of the program, of the page `page` byte for byte, and of the same
// video as `ts_list` named by `naming`: as many entries, each with the same address apart from
// its query string and fragment (whole, query included, when the files are named by position
// and two entries of `ts_list` differ only in their query), and the same file name, so that
// each file it names holds the entry this job gives that name. `own` (the job asking) is passed
// over. A record of another page is passed over after its first lines; records that cannot be read,
// are not whole, are far larger than `ts_list` calls for or do not match are passed over too. A
// record is read a block at a time, never whole. Nothing when none matches. Never throws.
std::optional<std::string> find_earlier_job(std::string_view page,
                                            const std::vector<std::string>& ts_list,
                                            SegmentNaming naming, const std::string& own) noexcept;

}  // namespace vget
