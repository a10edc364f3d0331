#include "resolve/segment_list.h"

namespace vget {
namespace {

// The first four characters of UTF-8 text: a character is a lead byte with its continuation
// bytes, so a character is never cut in two.
std::string_view first_four_characters(std::string_view text) {
  std::size_t end = 0;
  for (int count = 0; count < 4 && end < text.size(); ++count) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

}  // namespace

std::vector<std::string> segment_addresses(std::string_view segment_base,
                                           const std::vector<std::string>& entries) {
  // A base shorter than four characters is looked for whole; an empty one is in every entry.
  const std::string_view lead = first_four_characters(segment_base);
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
