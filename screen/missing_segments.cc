#include "screen/missing_segments.h"

namespace vget {

std::vector<Message> missing_segment_lines(std::size_t total, std::size_t missing_count,
                                           const std::vector<MissingSegment>& named) {
  std::vector<Message> lines;
  if (missing_count == 0) return lines;
  lines.push_back(message(TextId::missing_count, {number(total), number(missing_count)}));
  std::size_t listed = 0;
  for (; listed < named.size() && listed < missing_count && listed < kMaxMissingNamed; ++listed) {
    lines.push_back(message(TextId::missing_segment,
                            {outside(named[listed].address), inner(named[listed].cause)}));
  }
  if (missing_count > listed) {
    lines.push_back(message(TextId::missing_more, {number(missing_count - listed)}));
  }
  return lines;
}

std::vector<Message> missing_segment_lines(std::size_t total,
                                           const std::vector<MissingSegment>& missing) {
  return missing_segment_lines(total, missing.size(), missing);
}

Message kept_beside_line(const std::string& output, const std::string& kept, std::size_t stored,
                         std::size_t total) {
  return message(TextId::kept_beside,
                 {outside(output), number(stored), number(total), outside(kept)});
}

}  // namespace vget
