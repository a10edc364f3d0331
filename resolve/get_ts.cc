#include "resolve/get_ts.h"

#include "resolve/address_text.h"
#include "resolve/resolve_error.h"
#include "resolve/segment_list.h"
#include "resolve/text_patterns.h"
#include "screen/console.h"
#include "screen/network_text.h"

namespace vget {

std::vector<std::string> get_ts(const std::string& url, const std::string& content,
                                std::size_t max_segments) {
  const std::string segment_base = through_last_slash(url);
  print_line(escaped(segment_base));
  const std::string_view lead = segment_lead(segment_base);
  // Each address is made as its entry is found: no list of the entries beside the list.
  std::vector<std::string> ts_list;
  bool too_many = false;
  for_each_capture(TextPattern::kSegmentEntry, content, [&](std::string_view entry) {
    too_many = ts_list.size() == max_segments;
    if (!too_many) ts_list.push_back(segment_address(segment_base, lead, entry));
    return !too_many;
  });
  if (too_many) {
    throw ResolveError(shown(segment_base) + ": more than " + std::to_string(max_segments) +
                       " segments in the media playlist, the most a job takes is " +
                       std::to_string(max_segments));
  }
  return ts_list;
}

}  // namespace vget
