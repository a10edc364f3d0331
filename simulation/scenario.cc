#include "simulation/scenario.h"

#include <algorithm>
#include <array>
#include <random>
#include <sstream>

#include "store/download.h"

namespace vget::simulation {
namespace {

using Rng = std::mt19937_64;

std::size_t pick(Rng& rng, std::size_t n) {
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

bool chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }

// The entries whose segment names collide or do not rise in list order, each as a site wrote
// them, and the ordinary rising names (some with a token in the query).
std::vector<std::string> draw_entries(Rng& rng, std::string& names) {
  static const std::array<std::pair<const char*, std::vector<std::string>>, 5> kCases = {{
      {"number written twice", {"hls-720p0.ts", "hls-720p1.ts", "hls-720p01.ts", "hls-720p2.ts"}},
      {"numbers that wrap",
       {"720p-seg-08.ts", "720p-seg-09.ts", "720p-seg-10.ts", "720p-seg-11.ts"}},
      {"two folders",
       {"part1/hls-720p0.ts", "part1/hls-720p1.ts", "part2/hls-720p0.ts", "part2/hls-720p1.ts"}},
      {"query only",
       {"hls-720p0.ts?part=0", "hls-720p0.ts?part=1", "hls-720p0.ts?part=2",
        "hls-720p0.ts?part=3"}},
      {"same address twice", {"hls-720p0.ts", "hls-720p1.ts", "hls-720p2.ts", "hls-720p0.ts"}},
  }};
  if (chance(rng, 0.3)) {
    const auto& [name, entries] = kCases[pick(rng, kCases.size())];
    names = name;
    return entries;
  }
  names = "rising";
  const std::size_t count = 1 + pick(rng, 10);
  const bool tokens = chance(rng, 0.5);
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < count; ++i) {
    entries.push_back("hls-720p" + std::to_string(i) + ".ts" + (tokens ? "?t=new" : ""));
  }
  return entries;
}

ServerMood draw_mood(Rng& rng) {
  const std::size_t r = pick(rng, 100);
  if (r < 25) return ServerMood::calm;
  if (r < 65) return ServerMood::flaky;
  if (r < 85) return ServerMood::hostile;
  if (r < 95) return ServerMood::busy_a_while;
  return ServerMood::busy_for_good;
}

EntryFate draw_fate(Rng& rng) {
  const std::size_t r = pick(rng, 100);
  if (r < 88) return EntryFate::ordinary;
  if (r < 94) return EntryFate::gone;
  if (r < 97) return EntryFate::empty_for_good;
  return EntryFate::not_video_for_good;
}

bool addresses_repeat(const std::vector<std::string>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (std::find(entries.begin() + i + 1, entries.end(), entries[i]) != entries.end()) {
      return true;
    }
  }
  return false;
}

// Where key tags may stand part-way: `n` distinct entries after the first, in list order.
std::vector<std::size_t> part_way(Rng& rng, std::size_t entries, std::size_t n) {
  std::vector<std::size_t> at;
  for (std::size_t i = 1; i < entries; ++i) at.push_back(i);
  std::shuffle(at.begin(), at.end(), rng);
  at.resize(std::min(n, at.size()));
  std::sort(at.begin(), at.end());
  return at;
}

// One key with or without an IV, keys that change part-way, or METHOD=NONE part-way (and the
// key again after it, now and then).
void draw_keys(Rng& rng, Scenario& s) {
  const std::size_t n = s.entries.size();
  // An address listed twice is answered with the same bytes both times: they decrypt to the
  // same segment only under one key and IV.
  if (addresses_repeat(s.entries)) {
    s.keys = 1;
    s.key_tags.push_back({0, 0, true});
    return;
  }
  const std::size_t plan = pick(rng, 4);
  const std::size_t first = chance(rng, 0.8) ? 0 : pick(rng, n);
  if (plan < 2) {
    s.keys = 1;
    s.key_tags.push_back({first, 0, plan == 0});
    return;
  }
  if (plan == 2) {
    s.key_tags.push_back({0, 0, chance(rng, 0.5)});
    for (const std::size_t at : part_way(rng, n, 1 + pick(rng, 2))) {
      s.key_tags.push_back({at, s.key_tags.size(), chance(rng, 0.5)});
    }
    s.keys = s.key_tags.size();
    return;
  }
  s.keys = 1;
  s.key_tags.push_back({0, 0, chance(rng, 0.5)});
  const std::vector<std::size_t> at = part_way(rng, n, 2);
  if (!at.empty()) s.key_tags.push_back({at[0], std::nullopt, false});
  if (at.size() > 1 && chance(rng, 0.5)) s.key_tags.push_back({at[1], 0, chance(rng, 0.5)});
}

// The stream's media: TS or fMP4, clear or encrypted, a key or init section the server fails
// to give, the disguise, and what an older version left in an earlier job's directory.
void draw_media(Rng& rng, Scenario& s) {
  s.init_section = chance(rng, 0.3);
  if (chance(rng, 0.5)) draw_keys(rng, s);
  s.media_sequence = chance(rng, 0.5) ? 0 : 1 + pick(rng, 100000);
  if (s.keys > 0 && chance(rng, 0.12)) {
    static const StreamFault kKeyFaults[] = {StreamFault::key_gone, StreamFault::key_short,
                                             StreamFault::key_long};
    s.stream_fault = kKeyFaults[pick(rng, 3)];
    s.faulty_key = pick(rng, s.keys);
  } else if (s.init_section && chance(rng, 0.08)) {
    s.stream_fault = chance(rng, 0.5) ? StreamFault::init_gone : StreamFault::init_not_video;
  }
  s.disguised = !s.init_section && chance(rng, 0.3);
  for (std::size_t i = 0; i < s.entries.size(); ++i) {
    s.earlier_stale.push_back(s.earlier_holds[i] && chance(rng, 0.3));
  }
}

// Each entry not taken over from the earlier job is asked for at least once, unless the stream
// is refused first.
std::size_t sure_requests(const Scenario& s) {
  if (refused(s)) return 0;
  const bool same_page =
      s.earlier == EarlierJobState::whole || s.earlier == EarlierJobState::partial;
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.entries.size(); ++i) {
    if (!(same_page && s.earlier_holds[i] && !s.earlier_stale[i])) ++n;
  }
  return n;
}

// A busy stretch starts at one of a segment's first attempts and is short enough that the
// job's own attempts leave the segment more after it.
constexpr std::size_t kBusyStretchStarts = 4;
constexpr std::size_t kBusyStretchLongest = 4;
static_assert(kBusyStretchStarts - 1 + kBusyStretchLongest <
              static_cast<std::size_t>(kDownloadAttempts));

// A busy stretch that may start at any entry and attempt, the pages' byte-order marks and
// media type, and the Ctrl-C moved to a request that comes.
void draw_later(Rng& rng, Scenario& s) {
  if ((s.mood == ServerMood::flaky || s.mood == ServerMood::hostile ||
       s.mood == ServerMood::busy_a_while) &&
      chance(rng, 0.3)) {
    s.busy_from_entry = pick(rng, s.entries.size());
    s.busy_first_attempt = pick(rng, kBusyStretchStarts);
    s.busy_attempts = 1 + pick(rng, kBusyStretchLongest);
  }
  s.page_bom = chance(rng, 0.15);
  s.page_xhtml = chance(rng, 0.15);
  s.playlists_bom = chance(rng, 0.1);
  s.sure_requests = sure_requests(s);
  // Drawn at a request that never comes, the Ctrl-C would be reported and never happen.
  if (s.interrupt_at_request && *s.interrupt_at_request > s.sure_requests) {
    s.interrupt_at_request.reset();
    if (s.sure_requests > 0) s.interrupt_at_request = 1 + pick(rng, s.sure_requests);
  }
}

const char* mood_name(ServerMood mood) {
  switch (mood) {
    case ServerMood::calm:
      return "calm";
    case ServerMood::flaky:
      return "flaky";
    case ServerMood::hostile:
      return "hostile";
    case ServerMood::busy_a_while:
      return "busy a while";
    case ServerMood::busy_for_good:
      return "busy for good";
  }
  return "?";
}

}  // namespace

Scenario draw_scenario(std::uint64_t seed) {
  Rng rng(seed);
  Scenario s;
  s.seed = seed;
  s.title = chance(rng, 0.5) ? "Same" : "视频 " + std::to_string(pick(rng, 100));
  s.entries = draw_entries(rng, s.names);
  s.mood = draw_mood(rng);
  // A server busy for good shows what the job does once its patience is over only when more
  // segments wait than the workers can try within it.
  if (s.mood == ServerMood::busy_for_good && s.names == "rising") {
    for (std::size_t i = s.entries.size(); i < 30; ++i) {
      s.entries.push_back("hls-720p" + std::to_string(i) + ".ts");
    }
  }
  // Fates only where the server is not busy for good: that one refuses everything already.
  for (std::size_t i = 0; i < s.entries.size(); ++i) {
    s.fates.push_back(s.mood == ServerMood::busy_for_good || chance(rng, 0.6) ? EntryFate::ordinary
                                                                              : draw_fate(rng));
  }
  const std::size_t output = pick(rng, 10);
  s.output_before = output < 4   ? OutputBefore::none
                    : output < 8 ? OutputBefore::this_video
                                 : OutputBefore::other_video;
  // An earlier job of this video only where its names could be stored one per entry by any
  // version of the program: elsewhere its directory would not be one that a job leaves.
  const std::size_t earlier = pick(rng, 10);
  if (earlier >= 6) {
    s.earlier = s.names != "rising" || earlier == 9 ? EarlierJobState::other_page
                : earlier == 8                      ? EarlierJobState::whole
                                                    : EarlierJobState::partial;
  }
  for (std::size_t i = 0; i < s.entries.size(); ++i) {
    s.earlier_holds.push_back(s.earlier == EarlierJobState::whole ||
                              (s.earlier != EarlierJobState::none && chance(rng, 0.5)));
  }
  s.leftover_temporary_files = chance(rng, 0.3);
  if (chance(rng, 0.15)) s.interrupt_at_request = 1 + pick(rng, 2 * s.entries.size());
  Rng media(seed ^ 0x6d656469612e7631ull);
  draw_media(media, s);
  Rng later(seed ^ 0x6c617465722e7632ull);
  draw_later(later, s);
  return s;
}

bool refused(const Scenario& s) { return s.stream_fault != StreamFault::none; }

std::string describe(const Scenario& s) {
  std::ostringstream out;
  out << "seed " << s.seed << ": " << s.entries.size() << " entries (" << s.names << "), server "
      << mood_name(s.mood) << ", fates";
  for (const EntryFate fate : s.fates) out << " " << static_cast<int>(fate);
  out << ", output before " << static_cast<int>(s.output_before) << ", earlier job "
      << static_cast<int>(s.earlier) << (s.leftover_temporary_files ? ", leftovers" : "");
  if (s.interrupt_at_request) out << ", Ctrl-C at request " << *s.interrupt_at_request;
  if (s.busy_from_entry) {
    out << ", busy from entry " << *s.busy_from_entry << " attempts " << s.busy_first_attempt
        << "+" << s.busy_attempts;
  }
  if (s.page_bom) out << ", page BOM";
  if (s.page_xhtml) out << ", page XHTML";
  if (s.playlists_bom) out << ", playlists BOM";
  out << "; " << (s.init_section ? "fMP4" : "TS") << (s.disguised ? " disguised" : "");
  if (s.media_sequence != 0) out << ", media sequence " << s.media_sequence;
  for (const KeyTag& tag : s.key_tags) {
    out << ", from " << tag.first_entry << " ";
    if (tag.key) {
      out << "key" << *tag.key << (tag.iv_in_tag ? " with IV" : "");
    } else {
      out << "clear";
    }
  }
  if (refused(s)) {
    out << ", stream fault " << static_cast<int>(s.stream_fault) << " (key" << s.faulty_key << ")";
  }
  for (std::size_t i = 0; i < s.earlier_stale.size(); ++i) {
    if (s.earlier_stale[i]) out << ", earlier " << i << " stale";
  }
  return out.str();
}

}  // namespace vget::simulation
