// How a job names its segments' files. Decided once, from the whole list, before anything is
// fetched; the downloads, the job's record and going on from an earlier job all use it, and
// the merge joins the files by their number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vget {

enum class SegmentNaming {
  // By the number in the address (tsname_from_url): "hls-720p12.ts" is stored as "12.ts".
  by_address,
  // By the entry's place in the list: the first is "0.ts", the second "1.ts", and so on.
  by_position,
  // Every entry by its place, as by_position, whether or not its address gives a name: a
  // fragmented MP4 stream's addresses ("seg-7.m4s") hold no TS segment number, and its
  // fragments would otherwise never be stored. The job chooses it for such streams.
  fragments_by_position,
};

// by_address when the names the addresses give rise strictly in number in list order: then
// they are all different and the merge's numeric order is the list's. by_position otherwise:
// two entries give the same name or names of the same number ("1.ts", "01.ts"; the same
// address twice, addresses told apart only by their query), or a name is not above the one
// before it. Entries whose address gives no name are passed over: they are no segment under
// either naming.
SegmentNaming choose_segment_naming(const std::vector<std::string>& ts_list);

// The file name of the entry at `position`, whose address is `url`. Nothing when the address
// gives no name, under by_address and by_position: position names change where an entry is
// stored, never which entries the job takes. Always a name under fragments_by_position.
std::optional<std::string> segment_file_name(SegmentNaming naming, std::string_view url,
                                             std::size_t position);

}  // namespace vget
