#include "screen/missing_segments.h"

#include "screen/network_text.h"

namespace vget {

std::vector<std::string> missing_segment_lines(std::size_t total,
                                               const std::vector<MissingSegment>& missing) {
  std::vector<std::string> lines;
  if (missing.empty()) return lines;
  lines.push_back("共 " + std::to_string(total) + " 个片段，其中 " +
                  std::to_string(missing.size()) + " 个下载失败，输出文件缺少这些片段");
  for (std::size_t i = 0; i < missing.size() && i < kMaxMissingNamed; ++i) {
    lines.push_back(shown(missing[i].address) + ": " + escaped(missing[i].cause));
  }
  if (missing.size() > kMaxMissingNamed) {
    lines.push_back("……另有 " + std::to_string(missing.size() - kMaxMissingNamed) +
                    " 个片段未列出");
  }
  return lines;
}

std::string kept_beside_line(const std::string& output, const std::string& kept, std::size_t stored,
                             std::size_t total) {
  return shown(output) + " is left as it was; this job's incomplete join (" +
         std::to_string(stored) + " of " + std::to_string(total) + " segments) is " + shown(kept);
}

}  // namespace vget
