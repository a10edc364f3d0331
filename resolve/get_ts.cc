#include "resolve/get_ts.h"

#include "common/console.h"
#include "resolve/address_text.h"
#include "resolve/segment_list.h"
#include "resolve/text_patterns.h"

namespace vget {

std::vector<std::string> get_ts(const std::string& url, const std::string& content) {
  const std::string segment_base = through_last_slash(url);
  print_line(segment_base);
  return segment_addresses(segment_base, all_captures(TextPattern::kSegmentEntry, content));
}

}  // namespace vget
