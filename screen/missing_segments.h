// What a job tells the user about the segments it could not download.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/message.h"

namespace vget {

struct MissingSegment {
  std::string address;  // as listed: shown by its start when long
  Message cause;        // why its last attempt failed
};

// Missing segments named one by one; more would bury the lines that follow.
inline constexpr std::size_t kMaxMissingNamed = 10;

// Nothing when no segment is missing (`missing_count` 0). Else a line with the counts, then
// "<address>: <cause>" for each of the first kMaxMissingNamed of `named` (the first missing
// segments in list order), each on one line, then a line with how many were left out, if any.
std::vector<Message> missing_segment_lines(std::size_t total, std::size_t missing_count,
                                           const std::vector<MissingSegment>& named);

// The same with every missing segment in `missing`.
std::vector<Message> missing_segment_lines(std::size_t total,
                                           const std::vector<MissingSegment>& missing);

// When a join lacking segments was kept beside an earlier output instead of replacing it:
// "mp4/T.mp4 is left as it was; this job's incomplete join (1 of 5 segments) is
// mp4/T.1765812345-1.mp4".
Message kept_beside_line(const std::string& output, const std::string& kept, std::size_t stored,
                         std::size_t total);

}  // namespace vget
