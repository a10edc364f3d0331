// The four text patterns that read the watch page and the two playlists. Matching is leftmost,
// non-overlapping and lazy; after a match the scan resumes after the whole match.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vget {

enum class TextPattern {
  kPlayerCall,    // html5player.setVideoHLS('…') in the page: the master playlist address
  kTitle,         // class="page-title">…<span class="duration" in the page: the raw title
  kVariantEntry,  // the line after a line ending in a double quote (master playlist)
  kSegmentEntry,  // the text after a line ending in a comma, up to a line starting with "#"
};

// The pattern's text as RE2 compiles it.
std::string_view pattern_text(TextPattern pattern);

// The capture of the leftmost match, or nothing when the pattern does not match.
std::optional<std::string> first_capture(TextPattern pattern, std::string_view text);

// Hands each match's capture to `take`, in order, until `take` returns false. The captures
// are views into `text`.
void for_each_capture(TextPattern pattern, std::string_view text,
                      const std::function<bool(std::string_view)>& take);

// The captures of every match, in order.
std::vector<std::string> all_captures(TextPattern pattern, std::string_view text);

}  // namespace vget
