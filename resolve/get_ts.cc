#include "resolve/get_ts.h"

#include <algorithm>

#include "resolve/address_text.h"
#include "resolve/byte_size.h"
#include "resolve/resolve_error.h"
#include "resolve/segment_list.h"
#include "resolve/text_patterns.h"

namespace vget {
namespace {

// The shortest text a segment entry takes in a playlist: ",\n", one character and "\n#".
constexpr std::size_t kShortestEntry = 5;

}  // namespace

std::vector<std::string> get_ts(const std::string& url, const std::string& content,
                                std::size_t max_segments, std::size_t max_list_bytes) {
  const std::string segment_base = through_last_slash(url);
  const std::string_view lead = segment_lead(segment_base);
  // Each address is made as its entry is found: no list of the entries beside the list. Room
  // for as many as the text can hold is only reserved (what is not filled takes no physical
  // memory), so the list never moves to a larger block while the playlist is held too.
  std::vector<std::string> ts_list;
  ts_list.reserve(std::min(max_segments, content.size() / kShortestEntry));
  std::size_t list_bytes = 0;
  std::size_t entries = 0;
  bool too_many = false;
  bool too_large = false;
  for_each_capture(TextPattern::kSegmentEntry, content, [&](std::string_view entry) {
    too_many = ++entries > max_segments;
    if (too_many) return false;
    // Past the byte limit the list is let go and the entries only counted on: a list that is
    // also too long is named for its length.
    if (too_large) return true;
    // Counted before the address is made: one entry may be as long as the playlist. An address
    // read against the base is never longer than the base and the entry together, and the "/"
    // put between a host and a path when the base has none.
    const EntryJoin join = entry_join(segment_base, lead, entry);
    const std::size_t made = join == EntryJoin::kWhole      ? 0
                             : join == EntryJoin::kResolved ? segment_base.size() + 1
                                                            : segment_base.size();
    list_bytes += entry.size() + made + kSegmentEntryOverhead;
    too_large = list_bytes > max_list_bytes;
    if (too_large) {
      std::vector<std::string>().swap(ts_list);
    } else {
      ts_list.push_back(segment_address(segment_base, lead, entry));
    }
    return true;
  });
  if (too_many) {
    throw ResolveError(
        message(TextId::too_many_segments, {outside(segment_base), number(max_segments)}));
  }
  if (too_large) {
    throw ResolveError(message(TextId::segment_addresses_too_large,
                               {outside(segment_base), byte_size(max_list_bytes)}));
  }
  return ts_list;
}

}  // namespace vget
