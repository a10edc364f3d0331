// Joins a job's segment files, in ascending numeric order, into one output file.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/message.h"
#include "store/file_in_progress.h"
#include "store/segment_order.h"

namespace vget {

// Creates "mp4/" if absent, lists `dir` (the segment directory, ending in "/"; the program's own
// temporary files there are passed over) and orders its names (see order_segment_names) before
// anything is written, so a missing directory, one without a segment (NoSegmentToJoin) or a
// stray name fails with an existing output left as it was. Then appends every file byte for
// byte to a temporary file beside `outDir`, and returns it complete and closed, not yet in
// place: whether it may take the place of a file at `outDir` is place_output's decision
// (output_place.h). `progress`, when given, is told the files done out of the total: 0 before
// the first, then after each but the last (the last is the caller's, once the output is in
// place). Nothing is caught: any failure is a Failure naming the path; the temporary file is
// removed and an existing output stays as it was.
//
// When `cancel` is given and turns true, the merge stops between two segments (or once the
// file is complete) and throws MergeInterrupted, with the temporary file removed and an
// earlier output as it was.
//
// `init_section`, when not empty, is written first: a fragmented MP4 stream's segments play
// only after the section that describes their tracks, and with it the output is a real MP4.
using MergeProgress = std::function<void(std::size_t done, std::size_t total)>;
std::unique_ptr<FileInProgress> b_hebin(const std::string& dir, const std::string& outDir,
                                        const std::atomic<bool>* cancel = nullptr,
                                        std::string_view init_section = {},
                                        const MergeProgress& progress = {});

class MergeInterrupted : public Failure {
 public:
  using Failure::Failure;
};

// The segment directory holds no segment (every download failed): nothing is written, and an
// earlier output stays as it was. This is the one place that rule is made; its line is
// "no segment to join in m3u8/<job>/: mp4/<title>.mp4 is not written".
class NoSegmentToJoin : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace vget
