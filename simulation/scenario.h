// One scenario of the fault simulation, drawn from a seed: the video, the files in the working
// directory before the job, how the server answers and whether the user interrupts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vget::simulation {

// What mp4/<title>.mp4 is before the job.
enum class OutputBefore { none, this_video, other_video };

// An earlier job's directory and record in m3u8/.
enum class EarlierJobState { none, whole, partial, other_page };

// How the server answers the segment requests, on the whole.
enum class ServerMood {
  calm,           // every answer whole
  flaky,          // mostly whole, now and then any fault
  hostile,        // faults as often as not: empty and web-page answers among them
  busy_a_while,   // busy answers for the first attempts of each segment, then as flaky
  busy_for_good,  // 503 with Retry-After: 1, to every segment request
};

// What one entry's address gets, whatever the mood, for the whole job.
enum class EntryFate { ordinary, gone, empty_for_good, web_page_for_good };

struct Scenario {
  std::uint64_t seed = 0;
  std::string title;
  // The media playlist's entries in list order, relative to the playlist ("hls-720p0.ts").
  std::vector<std::string> entries;
  // Which entry names the list has: "rising" or one of the cases where names collide or do not
  // rise in list order.
  std::string names;
  std::vector<EntryFate> fates;  // per entry
  ServerMood mood = ServerMood::calm;
  OutputBefore output_before = OutputBefore::none;
  EarlierJobState earlier = EarlierJobState::none;
  std::vector<bool> earlier_holds;  // per entry, for an earlier job of this video
  bool leftover_temporary_files = false;
  // The user's Ctrl-C as the server reads this segment request (counted from 1).
  std::optional<std::size_t> interrupt_at_request;
};

Scenario draw_scenario(std::uint64_t seed);

// One line for a failing scenario's report.
std::string describe(const Scenario& scenario);

}  // namespace vget::simulation
