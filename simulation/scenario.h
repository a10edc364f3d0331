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
enum class EntryFate { ordinary, gone, empty_for_good, not_video_for_good };

// From its entry on, up to the next tag's, the key the list names for its segments.
struct KeyTag {
  std::size_t first_entry = 0;
  std::optional<std::size_t> key;  // key<k>.bin; none: METHOD=NONE, the segments are clear
  bool iv_in_tag = false;          // else each segment's media sequence number is its IV
};

// What the server does wrong with a key or the init section, which refuses the whole stream.
enum class StreamFault { none, key_gone, key_short, key_long, init_gone, init_not_video };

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

  // The stream's media, drawn from a generator of its own so that the draws above stay what
  // they were before these were added.
  bool init_section = false;  // fMP4 segments behind #EXT-X-MAP:URI="init.mp4"
  std::vector<KeyTag> key_tags;  // in list order; none: the segments are clear
  std::size_t keys = 0;          // key0.bin, key1.bin, ...
  std::uint64_t media_sequence = 0;
  StreamFault stream_fault = StreamFault::none;
  std::size_t faulty_key = 0;  // with key_gone, key_short, key_long
  // Whole TS answers may come behind an image's header (a disguise), drawn per answer.
  bool disguised = false;
  // Per entry: the earlier job's file is what an older version of the program kept (the answer
  // as sent, or one that is no video), not the clear segment.
  std::vector<bool> earlier_stale;

  // Drawn from a third generator, after the two above, so their draws stay as they were.
  // A busy stretch anywhere in the job: from this entry on, each segment's attempts from
  // `busy_first_attempt` on, `busy_attempts` of them, are answered busy.
  std::optional<std::size_t> busy_from_entry;
  std::size_t busy_first_attempt = 0;
  std::size_t busy_attempts = 0;
  // How the page and the playlists come: a byte-order mark before their text, the watch page
  // typed application/xhtml+xml.
  bool page_bom = false;
  bool page_xhtml = false;
  bool playlists_bom = false;
  // How many segment requests the job makes for certain (each entry not taken over from the
  // earlier job asks at least once): the Ctrl-C is drawn among them.
  std::size_t sure_requests = 0;
};

// The stream is refused before any segment is asked for: a key or the init section cannot be
// had.
bool refused(const Scenario& scenario);

Scenario draw_scenario(std::uint64_t seed);

// One line for a failing scenario's report.
std::string describe(const Scenario& scenario);

}  // namespace vget::simulation
