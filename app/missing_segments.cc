/*
 * Builds the report on segments a job could not store: a headline with the counts, a line for each
 * one named, and a last line counting those left out.
 */
#include "app/missing_segments.h"

#include "common/console.h"

namespace vget {

std::vector<std::string> missing_segment_lines(std::size_t total, std::size_t missing_count,
                                               const std::vector<MissingSegment>& named) {
  std::vector<std::string> lines;
  if (missing_count == 0) return lines;
  lines.push_back("共 " + std::to_string(total) + " 个片段，其中 " + std::to_string(missing_count) +
                  " 个下载失败，输出文件缺少这些片段");
  std::size_t shown = 0;
  // The caller may name fewer segments than are missing: with 26 missing and 10 named, shown ends
  // at 10 and 16 are left.
  for (; shown < named.size() && shown < missing_count && shown < kMaxMissingNamed; ++shown) {
    lines.push_back(one_line(named[shown].address) + ": " + one_line(named[shown].cause));
  }
  if (missing_count > shown) {
    lines.push_back("……另有 " + std::to_string(missing_count - shown) + " 个片段未列出");
  }
  return lines;
}

std::vector<std::string> missing_segment_lines(std::size_t total,
                                               const std::vector<MissingSegment>& missing) {
  return missing_segment_lines(total, missing.size(), missing);
}

}  // namespace vget
