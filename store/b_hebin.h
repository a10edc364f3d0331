// Joins a job's segment files, in ascending numeric order, into one output file.
#pragma once

#include <string>
#include <vector>

#include "store/segment_order.h"

namespace vget {

// Creates "mp4/" if absent, lists `dir` (the segment directory, ending in "/") and orders its
// names (see order_segment_names) before `outDir` is created or truncated, so a missing
// directory or a stray name fails with an existing output left as it was. Then appends every
// file byte for byte, with a progress count on standard error. Nothing is caught: any failure
// is a std::runtime_error naming the path, and after the output was opened it stays incomplete.
void b_hebin(const std::string& dir, const std::string& outDir);

}  // namespace vget
