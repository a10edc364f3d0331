// Stream resolution from the three texts a job reads: the watch page (patterns A and B), the
// master playlist (pattern C and the variant choice) and the media playlist (pattern D and the
// segment list). Input: page, master and media text separated by 0xFF bytes (a byte no UTF-8
// text holds); missing parts are empty.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "fuzz/fuzz_support.h"
#include "resolve/address_resolution.h"
#include "resolve/address_text.h"
#include "resolve/get_ts.h"
#include "resolve/segment_list.h"
#include "resolve/text_patterns.h"
#include "resolve/title_text.h"
#include "resolve/variant_choice.h"

namespace vget::fuzz {
namespace {

// A pattern in words: `head`, then (when `any_char_then` is set) any one character other than
// a line feed followed by `any_char_then`, then the capture (one or more characters, as few as
// let `tail` follow; none a line feed unless `dot_all`), then `tail`.
struct Rule {
  std::string_view head;
  std::optional<std::string_view> any_char_then;
  std::string_view tail;
  bool dot_all;
};

Rule rule_of(TextPattern pattern) {
  switch (pattern) {
    case TextPattern::kPlayerCall:
      return {"html5player", "setVideoHLS('", "')", false};
    case TextPattern::kTitle:
      return {R"(class="page-title">)", std::nullopt, R"(<span class="duration")", false};
    case TextPattern::kVariantEntry:
      return {"\"\n", std::nullopt, "\n", true};
    case TextPattern::kSegmentEntry:
      return {",\n", std::nullopt, "\n#", true};
  }
  std::abort();
}

struct Match {
  std::size_t capture_begin;
  std::size_t capture_end;
  std::size_t end;
};

// The match that starts exactly at `start`, if any (valid UTF-8 text).
std::optional<Match> naive_match_at(const Rule& rule, std::string_view text, std::size_t start) {
  if (!starts_at(text, start, rule.head)) return std::nullopt;
  std::size_t at = start + rule.head.size();
  if (rule.any_char_then) {
    if (at >= text.size() || text[at] == '\n') return std::nullopt;
    at += char_length(text, at);
    if (!starts_at(text, at, *rule.any_char_then)) return std::nullopt;
    at += rule.any_char_then->size();
  }
  const std::size_t capture_begin = at;
  // Take one more character at a time; stop at the first place the tail follows.
  while (at < text.size()) {
    if (!rule.dot_all && text[at] == '\n') return std::nullopt;
    at += char_length(text, at);
    if (starts_at(text, at, rule.tail)) return Match{capture_begin, at, at + rule.tail.size()};
  }
  return std::nullopt;
}

// Every match, leftmost first, the scan resuming after each whole match.
std::vector<std::string> naive_captures(TextPattern pattern, std::string_view text) {
  const Rule rule = rule_of(pattern);
  std::vector<std::string> captures;
  std::size_t start = 0;
  while (start < text.size()) {
    if (const std::optional<Match> match = naive_match_at(rule, text, start)) {
      captures.emplace_back(
          text.substr(match->capture_begin, match->capture_end - match->capture_begin));
      start = match->end;
    } else {
      ++start;
    }
  }
  return captures;
}

// Holds for any text, valid UTF-8 or not: each capture is non-empty, sits in the text between
// the pattern's fixed text and its tail, after the previous match (so the captures come in
// order and do not overlap), and has no line feed where the pattern does not allow one.
void check_captures_in_text(TextPattern pattern, std::string_view text,
                            const std::vector<std::string>& captures) {
  const Rule rule = rule_of(pattern);
  const std::string_view before = rule.any_char_then ? *rule.any_char_then : rule.head;
  std::size_t from = 0;
  for (const std::string& capture : captures) {
    FUZZ_CHECK(!capture.empty());
    const std::string framed = std::string(before) + capture + std::string(rule.tail);
    const std::size_t at = text.find(framed, from);
    FUZZ_CHECK(at != std::string_view::npos);
    from = at + framed.size();
    switch (pattern) {
      case TextPattern::kPlayerCall:
      case TextPattern::kTitle:
        FUZZ_CHECK(capture.find('\n') == std::string::npos);
        break;
      case TextPattern::kVariantEntry:
        // Up to the next line feed; a leading one when the line after the quote was empty.
        FUZZ_CHECK(capture.find('\n', 1) == std::string::npos);
        break;
      case TextPattern::kSegmentEntry:
        // Up to the first line feed followed by "#" at least one character on.
        FUZZ_CHECK(capture.find("\n#", 1) == std::string::npos);
        break;
    }
  }
}

std::vector<std::string> check_pattern(TextPattern pattern, std::string_view text, bool valid) {
  const std::vector<std::string> captures = all_captures(pattern, text);
  check_captures_in_text(pattern, text, captures);
  const std::optional<std::string> first = first_capture(pattern, text);
  FUZZ_CHECK(first.has_value() == !captures.empty());
  if (first) FUZZ_CHECK(*first == captures.front());
  if (valid) FUZZ_CHECK(captures == naive_captures(pattern, text));
  return captures;
}

void check_through_last_slash(std::string_view address) {
  const std::string head = through_last_slash(address);
  FUZZ_CHECK(address.substr(0, head.size()) == head);
  FUZZ_CHECK(head.empty() || head.back() == '/');
  FUZZ_CHECK(address.substr(head.size()).find('/') == std::string_view::npos);
}

// Text the program would refuse before matching: require_utf8 must say so.
bool usable_text(std::string_view text) {
  const bool valid = reference_valid(text);
  try {
    FUZZ_CHECK(require_utf8(std::string(text), "part") == text);
    FUZZ_CHECK(valid);
  } catch (const Utf8Error&) {
    FUZZ_CHECK(!valid);
  }
  return valid;
}

}  // namespace
}  // namespace vget::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vget;
  using namespace vget::fuzz;
  const std::vector<std::string_view> parts = split(as_text(data, size), '\xff');
  const std::string_view page = parts[0];
  const std::string_view master = parts.size() > 1 ? parts[1] : std::string_view();
  const std::string_view media = parts.size() > 2 ? parts[2] : std::string_view();

  // The page: the player call and the title.
  const bool page_valid = usable_text(page);
  const std::vector<std::string> calls = check_pattern(TextPattern::kPlayerCall, page, page_valid);
  const std::vector<std::string> titles = check_pattern(TextPattern::kTitle, page, page_valid);
  if (!titles.empty()) {
    // Every blank becomes "_"; nothing else changes, tabs and other white space included.
    const std::string title = title_from_raw(titles.front());
    FUZZ_CHECK(title.size() == titles.front().size());
    for (std::size_t i = 0; i < title.size(); ++i) {
      FUZZ_CHECK(title[i] == (titles.front()[i] == ' ' ? '_' : titles.front()[i]));
    }
  }
  const std::string master_address =
      calls.empty() ? std::string("https://cdn.example/hls/master.m3u8") : calls.front();
  check_through_last_slash(master_address);
  const std::string url_head = through_last_slash(master_address);

  // The master playlist: the variant entries and the chosen one.
  const bool master_valid = usable_text(master);
  const std::vector<std::string> entries =
      check_pattern(TextPattern::kVariantEntry, master, master_valid);
  std::string url = master_address;
  if (entries.empty()) {
    bool refused = false;
    try {
      choose_variant(entries);
    } catch (const std::invalid_argument&) {
      refused = true;
    }
    FUZZ_CHECK(refused);
  } else {
    // The first entry holding "720p" or "1080p", tested in document order; else the first.
    std::size_t expected = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].find("720p") != std::string::npos ||
          entries[i].find("1080p") != std::string::npos) {
        expected = i;
        break;
      }
    }
    FUZZ_CHECK(&choose_variant(entries) == &entries[expected]);
    url = url_head + entries.front();
  }

  // The media playlist: one address per segment entry.
  const bool media_valid = usable_text(media);
  const std::vector<std::string> segment_entries =
      check_pattern(TextPattern::kSegmentEntry, media, media_valid);
  check_through_last_slash(url);
  const std::string base = through_last_slash(url);
  const std::vector<std::string> ts_list = get_ts(url, std::string(media));
  FUZZ_CHECK(ts_list.size() == segment_entries.size());
  // The base's first four characters (code points: the base is valid text in a real job).
  const bool base_valid = reference_valid(base);
  const std::string_view lead = first_chars(base, 4);
  for (std::size_t i = 0; i < ts_list.size(); ++i) {
    const std::string& entry = segment_entries[i];
    const std::string& address = ts_list[i];
    FUZZ_CHECK(address == segment_address(base, segment_lead(base), entry));
    // Entries the joining can never make an address of are read by RFC 3986 instead, and are
    // counted as no longer than the base, the entry and a "/" between a host and a path.
    if (entry_join(base, segment_lead(base), entry) == EntryJoin::kResolved) {
      FUZZ_CHECK(address == resolve_address(base, entry));
      FUZZ_CHECK(address.size() <= base.size() + entry.size() + 1);
      continue;
    }
    FUZZ_CHECK(address == entry || address == base + entry);
    if (base_valid && media_valid) {
      const bool absolute = entry.find(lead) != std::string::npos;
      FUZZ_CHECK(address == (absolute ? entry : base + entry));
    }
  }
  return 0;
}
