#include "store/segment_naming.h"

#include "store/segment_order.h"
#include "store/ts_name.h"

namespace vget {

SegmentNaming choose_segment_naming(const std::vector<std::string>& ts_list) {
  std::optional<std::string> previous;  // the number of the last entry with a name
  for (const std::string& url : ts_list) {
    const std::optional<std::string> name = tsname_from_url(url);
    if (!name) continue;
    // A name is digits and ".ts", so it always has a number.
    const std::optional<std::string_view> number = segment_number(*name);
    if (!number) return SegmentNaming::by_position;
    if (previous && !segment_number_less(*previous, *number)) return SegmentNaming::by_position;
    previous.emplace(*number);
  }
  return SegmentNaming::by_address;
}

std::optional<std::string> segment_file_name(SegmentNaming naming, std::string_view url,
                                             std::size_t position) {
  if (naming == SegmentNaming::fragments_by_position) return std::to_string(position) + ".ts";
  std::optional<std::string> name = tsname_from_url(url);
  if (name && naming == SegmentNaming::by_position) *name = std::to_string(position) + ".ts";
  return name;
}

}  // namespace vget
