/*
 * Builds the lines on missing segments: the counts, the named segments, then how many were not
 * named. The counts come from missing_count and not from the length of `named`, so a caller may
 * count 2000 and pass only the first ten.
 */
#include "screen/missing_segments.h"

#include "screen/message_text.h"
#include "screen/network_text.h"

namespace vget {

std::vector<std::string> missing_segment_lines(std::size_t total, std::size_t missing_count,
                                               const std::vector<MissingSegment>& named) {
  std::vector<std::string> lines;
  if (missing_count == 0) return lines;
  lines.push_back("共 " + std::to_string(total) + " 个片段，其中 " + std::to_string(missing_count) +
                  " 个下载失败，输出文件缺少这些片段");
  std::size_t listed = 0;
  // Stops at the shortest of the three bounds: 11 missing and 11 named list 10, which leaves 1 for
  // the last line.
  for (; listed < named.size() && listed < missing_count && listed < kMaxMissingNamed; ++listed) {
    const std::optional<Message>& cause = named[listed].cause;
    // The address is cut by itself, before the cause is added, so a long one cannot push the cause
    // off the line.
    lines.push_back(shown(named[listed].address) + ": " + (cause ? message_text(*cause) : ""));
  }
  if (missing_count > listed) {
    lines.push_back("……另有 " + std::to_string(missing_count - listed) + " 个片段未列出");
  }
  return lines;
}

std::vector<std::string> missing_segment_lines(std::size_t total,
                                               const std::vector<MissingSegment>& missing) {
  return missing_segment_lines(total, missing.size(), missing);
}

std::string kept_beside_line(const std::string& output, const std::string& kept, std::size_t stored,
                             std::size_t total) {
  return shown(output) + " is left as it was; this job's incomplete join (" +
         std::to_string(stored) + " of " + std::to_string(total) + " segments) is " + shown(kept);
}

}  // namespace vget
