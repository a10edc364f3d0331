// Joins a job's segment files, in ascending numeric order, into one output file.
#pragma once

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/segment_order.h"

namespace vget {

// Creates "mp4/" if absent, lists `dir` (the segment directory, ending in "/"; the program's own
// temporary files there are passed over) and orders its names (see order_segment_names) before
// anything is written, so a missing directory, one without a segment or a stray name fails
// with an existing output left as it was. Then appends every file byte for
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
void b_hebin(const std::string& dir, const std::string& outDir,
             const std::atomic<bool>* cancel = nullptr);

class MergeInterrupted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vget
