// The simulation's HTTPS server: the test site, answering each scenario's page, playlists and
// segments, each segment request with an answer drawn from the scenario's seed, the address and
// the attempt (so a replay draws the same answers whatever order the workers ask in).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "simulation/scenario.h"
#include "testing/test_site.h"

namespace vget::simulation {

// What the server answered a request with. `whole` is a segment sent whole (behind a disguise or
// encrypted as the list says, perhaps): one a job must store; `not_video` any other 2xx body
// that is no segment (see not_video.h). `encoded` is a segment sent whole under a content
// coding, known or not: a job may store its decoded bytes or refuse it. `part` is a segment,
// whole or not, sent as a part of the resource (206, a Content-Range, two Content-Lengths that
// differ): never to be stored. `cut` is a body that ends early, its coded stream too.
enum class AnswerKind {
  text,
  whole,
  empty,
  web_page,
  error,
  busy,
  cut,
  stall,
  redirect,
  not_video,
  encoded,
  part,
};

// One request as the server read it and what it answered.
struct LoggedRequest {
  // The segment's address relative to the playlist ("hls-720p0.ts?t=new"); empty for the page
  // and the playlists.
  std::string entry;
  // The second request of a redirected one: part of the same attempt.
  bool follow_up = false;
  AnswerKind kind = AnswerKind::text;
  // A busy answer's Retry-After as sent (empty: none), and the seconds it asks a job to wait
  // as the header's rules read it (a date from now, one past as 0); none when absent or not
  // readable.
  std::string retry_after_text;
  std::optional<std::int64_t> retry_after;
  // The user's Ctrl-C came as the server read this request.
  bool interrupt = false;
  std::chrono::steady_clock::time_point arrived;
};

// The Retry-After of a server busy for good.
inline constexpr std::int64_t kBusyForGoodRetryAfter = 1;

class FaultSite {
 public:
  // `stall_seconds`: how long a stalled answer keeps silent (past the segments' time-out).
  explicit FaultSite(double stall_seconds);

  // Answers `scenario` under a path of its own from now on and returns its page address.
  // `interrupt` is called as the server reads the scenario's interrupt_at_request'th segment
  // request, before it answers.
  std::string begin(const Scenario& scenario, std::function<void()> interrupt);
  // Stops answering the scenario and returns what it was asked, in arrival order.
  std::vector<LoggedRequest> end();

  const std::string& ca_file() const { return site_.ca_file(); }

 private:
  struct Answer {
    Answer(testing::Reply sent, AnswerKind sent_kind) : reply(std::move(sent)), kind(sent_kind) {}
    testing::Reply reply;
    AnswerKind kind;
    std::string retry_after_text;
    std::optional<std::int64_t> retry_after;
  };
  // A busy answer: its status and number from `rng` (as drawn before its other kinds were
  // added), the kind of its Retry-After from `later`.
  static Answer busy(std::mt19937_64& rng, std::mt19937_64& later, std::int64_t min_wait,
                     std::int64_t spread);
  // A whole answer (see whole_answer), now and then under a content coding, known or not,
  // whole or cut, or sent as a part (206, a Content-Range, a second Content-Length).
  Answer sent_whole(const std::string& entry, std::mt19937_64& media,
                    std::mt19937_64& later) const;
  testing::Reply answer(const std::string& target);
  Answer segment_answer(const std::string& entry, std::size_t attempt);
  // The segment at `entry` as the server sends it whole: behind a disguise now and then, when
  // the scenario has one, and encrypted as the list says.
  testing::Reply whole_answer(const std::string& entry, std::mt19937_64& rng) const;
  testing::Reply key_answer(std::size_t key) const;
  testing::Reply init_answer() const;

  const double stall_seconds_;
  testing::TestSite site_;
  std::mutex mutex_;
  std::optional<Scenario> scenario_;
  std::string prefix_;
  std::size_t scenarios_ = 0;
  std::size_t segment_requests_ = 0;
  std::function<void()> interrupt_;
  std::vector<LoggedRequest> log_;
  std::vector<std::pair<std::string, std::size_t>> attempts_;
};

}  // namespace vget::simulation
