#include "resolve/segment_list.h"

namespace vget {

std::vector<std::string> segment_addresses(std::string_view segment_base,
                                           const std::vector<std::string>& entries) {
  // A base shorter than four characters is looked for whole; an empty one is in every entry.
  const std::string_view lead = segment_base.substr(0, 4);
  std::vector<std::string> addresses;
  addresses.reserve(entries.size());
  for (const std::string& entry : entries) {
    if (entry.find(lead) != std::string::npos) {
      addresses.push_back(entry);
    } else {
      std::string address;
      address.reserve(segment_base.size() + entry.size());
      address.append(segment_base).append(entry);
      addresses.push_back(std::move(address));
    }
  }
  return addresses;
}

}  // namespace vget
