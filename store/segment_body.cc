/*
 * Judges a response body while its pieces arrive, with two flags kept across calls: whether any
 * byte came, and whether the first byte that is no blank has been seen. Pieces must come in order,
 * and end() after the last of them. The cause is returned as text, and acting on it is left to the
 * caller.
 */
#include "store/segment_body.h"

#include <cctype>

namespace vget {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The result is a view into the caller's characters and must not outlive them.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower takes no negative value but EOF, so a char above 0x7f is cast first.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string http_status(long status) { return "HTTP " + std::to_string(status); }

}  // namespace

bool is_web_page_type(std::string_view content_type) {
  // Without a ";" find gives npos, and substr then takes the whole text.
  return equal_ignoring_case(trimmed(content_type.substr(0, content_type.find(';'))), "text/html");
}

std::optional<std::string> SegmentBodyCheck::piece(long status, std::string_view content_type,
                                                   std::string_view bytes) {
  if (!bytes.empty()) any_byte_ = true;
  if (decided_) return std::nullopt;
  for (const char c : bytes) {
    if (is_blank(c)) continue;
    // Set before the verdict, so a body gives its cause at most once: after "G", a later "<html>"
    // returns at the top.
    decided_ = true;
    if (c == '<' && is_web_page_type(content_type)) {
      return http_status(status) + " with a web page, not video";
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> SegmentBodyCheck::end(long status) const {
  if (any_byte_) return std::nullopt;
  return http_status(status) + " with an empty body";
}

}  // namespace vget
