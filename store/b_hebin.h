// Joins a job's segment files, in ascending numeric order, into one output file.
#pragma once

#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/segment_order.h"

namespace vget {

// Creates "mp4/" if absent, lists `dir` (the segment directory, ending in "/"; the program's own
// temporary files there are passed over) and orders its names (see order_segment_names) before
// anything is written, so a missing directory, one without a segment (NoSegmentToJoin) or a
// stray name fails with an existing output left as it was. Then appends every file byte for
// byte, with a progress count on standard error, to a temporary file beside `outDir`, which
// replaces `outDir` only once it is complete and closed. Nothing is caught: any failure is a
// std::runtime_error naming the path; the temporary file is removed and an existing output
// stays as it was. Only when the complete file cannot replace `outDir` because a file stays
// held by another program (see held_files.h) is it kept, beside `outDir` under a name of its
// own (FileInProgress::keep), which the error names; when no such name can be made, the error
// says that it is not kept.
//
// When `cancel` is given and turns true, the merge stops between two segments (or before the
// output replaces an earlier one) and throws MergeInterrupted, with the temporary file removed
// and an earlier output as it was.
//
// A join that lacks some of the video's segments (`join` incomplete) is worse than a file
// already at `outDir`, whatever that holds, so it never replaces one, not even one put there
// at the last moment (another instance finishing the same video): it takes the name only while
// it is free, in the same step as the rename (no_replace.h), and else is kept beside it under a
// name of its own, as above. Returns the path written: `outDir` or the name kept beside it.
//
// `init_section`, when not empty, is written first: a fragmented MP4 stream's segments play
// only after the section that describes their tracks, and with it the output is a real MP4.
enum class Join { complete, incomplete };
std::string b_hebin(const std::string& dir, const std::string& outDir,
                    const std::atomic<bool>* cancel = nullptr, Join join = Join::complete,
                    std::string_view init_section = {});

class MergeInterrupted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The segment directory holds no segment (every download failed): nothing is written, and an
// earlier output stays as it was. This is the one place that rule is made; its line is
// "no segment to join in m3u8/<job>/: mp4/<title>.mp4 is not written".
class NoSegmentToJoin : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vget
