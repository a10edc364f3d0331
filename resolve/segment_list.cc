#include "resolve/segment_list.h"

#include "resolve/address_resolution.h"

namespace vget {

// A character of UTF-8 text is a lead byte with its continuation bytes.
std::string_view segment_lead(std::string_view text) {
  std::size_t end = 0;
  for (int count = 0; count < 4 && end < text.size(); ++count) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

// A base shorter than four characters is looked for whole; an empty one is in every entry.
// The older rule stays for every entry it makes right, so such a stream's addresses (and the
// lines naming them) are as they always were.
EntryJoin entry_join(std::string_view segment_base, std::string_view lead,
                     std::string_view entry) {
  const bool holds_lead = entry.find(lead) != std::string_view::npos;
  if (begins_with_scheme(segment_base) &&
      (entry.starts_with('/') || (holds_lead && !begins_with_scheme(entry)))) {
    return EntryJoin::kResolved;
  }
  return holds_lead ? EntryJoin::kWhole : EntryJoin::kAfterBase;
}

std::string segment_address(std::string_view segment_base, std::string_view lead,
                            std::string_view entry) {
  switch (entry_join(segment_base, lead, entry)) {
    case EntryJoin::kWhole:
      return std::string(entry);
    case EntryJoin::kResolved:
      return resolve_address(segment_base, entry);
    case EntryJoin::kAfterBase:
      break;
  }
  std::string address;
  address.reserve(segment_base.size() + entry.size());
  address.append(segment_base).append(entry);
  return address;
}

}  // namespace vget
