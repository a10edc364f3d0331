#include "simulation/scenario.h"

#include <array>
#include <random>
#include <sstream>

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
  return EntryFate::web_page_for_good;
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
  return s;
}

std::string describe(const Scenario& s) {
  std::ostringstream out;
  out << "seed " << s.seed << ": " << s.entries.size() << " entries (" << s.names << "), server "
      << mood_name(s.mood) << ", fates";
  for (const EntryFate fate : s.fates) out << " " << static_cast<int>(fate);
  out << ", output before " << static_cast<int>(s.output_before) << ", earlier job "
      << static_cast<int>(s.earlier) << (s.leftover_temporary_files ? ", leftovers" : "");
  if (s.interrupt_at_request) out << ", Ctrl-C at request " << *s.interrupt_at_request;
  return out.str();
}

}  // namespace vget::simulation
