#include "resolve/text_patterns.h"

#include <re2/re2.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>

namespace vget {
namespace {

struct PatternDef {
  // As RE2 reads it: "\n" is RE2's escape for a line feed, "\(" and "\'" stand for themselves.
  std::string_view text;
  // The fixed text every match begins with.
  std::string_view lead;
  // Whether the dot also matches a line feed. Without it a dot refuses only a line feed.
  bool dot_all;
};

PatternDef definition(TextPattern pattern) {
  switch (pattern) {
    case TextPattern::kPlayerCall:
      return {R"(html5player.setVideoHLS\(\'(.+?)\'\))", "html5player", false};
    case TextPattern::kTitle:
      return {R"(class="page-title">(.+?)<span class="duration")", R"(class="page-title">)", false};
    case TextPattern::kVariantEntry:
      return {R"("\n(.+?)\n)", "\"\n", true};
    case TextPattern::kSegmentEntry:
      return {R"(,\n(.+?)\n#)", ",\n", true};
  }
  throw std::logic_error("unknown text pattern");
}

re2::RE2::Options options_for(const PatternDef& def) {
  // UTF-8 mode: a dot is one whole character, never a lone byte of one.
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_dot_nl(def.dot_all);
  options.set_log_errors(false);
  return options;
}

const re2::RE2& compiled(TextPattern pattern) {
  // Compiled once, on first use; a compiled RE2 is safe to share between threads.
  static const std::array<std::unique_ptr<const re2::RE2>, 4> all = [] {
    std::array<std::unique_ptr<const re2::RE2>, 4> built;
    for (std::size_t i = 0; i < built.size(); ++i) {
      const PatternDef def = definition(static_cast<TextPattern>(i));
      built[i] = std::make_unique<const re2::RE2>(def.text, options_for(def));
      if (!built[i]->ok()) {
        throw std::logic_error("text pattern does not compile: " + built[i]->error());
      }
    }
    return built;
  }();
  return *all[static_cast<std::size_t>(pattern)];
}

}  // namespace

// Every match begins with the pattern's lead, so RE2 is started only where the lead occurs:
// first anchored there; if no match starts there, unanchored from the lead's next occurrence.
// That keeps RE2's backward run (which finds where an unanchored match starts) within the
// match itself; started further back it would run back over the whole line, and a page can be
// one line of many megabytes. Each byte is still looked at a bounded number of times.
void for_each_capture(TextPattern pattern, std::string_view text,
                      const std::function<bool(std::string_view)>& take) {
  const PatternDef def = definition(pattern);
  const re2::RE2& re = compiled(pattern);
  const std::boyer_moore_horspool_searcher searcher(def.lead.begin(), def.lead.end());
  const auto find_lead = [&](std::size_t from) -> std::optional<std::size_t> {
    const auto hit = searcher(text.begin() + static_cast<std::ptrdiff_t>(from), text.end()).first;
    if (hit == text.end()) return std::nullopt;
    return static_cast<std::size_t>(hit - text.begin());
  };
  const re2::StringPiece whole(text.data(), text.size());
  std::size_t from = 0;
  while (const std::optional<std::size_t> lead = find_lead(from)) {
    re2::StringPiece groups[2];
    if (!re.Match(whole, *lead, text.size(), re2::RE2::ANCHOR_START, groups, 2)) {
      const std::optional<std::size_t> next_lead = find_lead(*lead + 1);
      if (!next_lead ||
          !re.Match(whole, *next_lead, text.size(), re2::RE2::UNANCHORED, groups, 2)) {
        return;
      }
    }
    if (!take(std::string_view(groups[1].data(), groups[1].size()))) return;
    // A match holds at least the lead, so the scan always moves on.
    from = static_cast<std::size_t>(groups[0].data() + groups[0].size() - text.data());
  }
}

std::string_view pattern_text(TextPattern pattern) { return definition(pattern).text; }

std::optional<std::string> first_capture(TextPattern pattern, std::string_view text) {
  std::optional<std::string> capture;
  for_each_capture(pattern, text, [&capture](std::string_view found) {
    capture.emplace(found);
    return false;
  });
  return capture;
}

std::vector<std::string> all_captures(TextPattern pattern, std::string_view text) {
  std::vector<std::string> captures;
  for_each_capture(pattern, text, [&captures](std::string_view found) {
    captures.emplace_back(found);
    return true;
  });
  return captures;
}

}  // namespace vget
