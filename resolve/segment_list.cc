#include "resolve/segment_list.h"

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
bool entry_is_address(std::string_view lead, std::string_view entry) {
  return entry.find(lead) != std::string_view::npos;
}

std::string segment_address(std::string_view segment_base, std::string_view lead,
                            std::string_view entry) {
  if (entry_is_address(lead, entry)) return std::string(entry);
  std::string address;
  address.reserve(segment_base.size() + entry.size());
  address.append(segment_base).append(entry);
  return address;
}

std::vector<std::string> segment_addresses(std::string_view segment_base,
                                           const std::vector<std::string>& entries) {
  const std::string_view lead = segment_lead(segment_base);
  std::vector<std::string> addresses;
  addresses.reserve(entries.size());
  for (const std::string& entry : entries) {
    addresses.push_back(segment_address(segment_base, lead, entry));
  }
  return addresses;
}

}  // namespace vget
