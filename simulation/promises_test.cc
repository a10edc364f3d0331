// The promise checks on small hand-made observations: each finds the fault it is for, and
// passes what a job that keeps the promise leaves (so a failing seed is the program's fault).
#include "simulation/promises.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen/window_progress_text.h"
#include "simulation/stream_cipher.h"
#include "simulation/video_bytes.h"

namespace vget::simulation {
namespace {

using std::chrono::steady_clock;

// The job these tests start from: three entries, no files before or after, nothing logged, and the
// struct's default outcome of merged. A test then changes just what its fault needs. With scale 1
// the busy clock and the real clock run alike, so the times in the tests are plain seconds on
// both. The fixed seed and title keep observations built here comparable with one another.
Observation observation() {
  Observation o;
  o.scenario.seed = 7;
  o.scenario.title = "Same";
  o.scenario.entries = {"hls-720p0.ts", "hls-720p1.ts", "hls-720p2.ts"};
  o.origin = steady_clock::time_point{} + std::chrono::hours(1);
  o.scale = 1;
  o.patience_seconds = 20;
  // Twice the struct's default, and the bound the timing tests are written around: 0.05 s after a
  // busy answer counts as in flight, 0.101 s does not.
  o.in_flight_seconds = 0.1;
  return o;
}

// The clear bytes of the entry at list position i, worked out again from the scenario on every
// call. A test that changes the entries or the init section must do so before calling this, and i
// must be below the number of entries.
std::string body(const Observation& o, std::size_t i) { return entry_bodies(o.scenario)[i]; }

// The three entries joined in list order, without any init section. It equals the complete join
// only for a scenario of three entries that has no init section.
std::string all(const Observation& o) { return body(o, 0) + body(o, 1) + body(o, 2); }

// One log line, arriving `at` seconds after the origin. Without `retry_after` the answer named no
// wait, which is not the same as naming 0. The checks read the requests as a log, so tests add
// them in order of arrival.
LoggedRequest request(const Observation& o, double at, std::string entry, AnswerKind kind,
                      std::optional<std::int64_t> retry_after = std::nullopt) {
  LoggedRequest r;
  r.entry = std::move(entry);
  r.kind = kind;
  r.retry_after = retry_after;
  // The cast is needed because a duration counted in double does not convert implicitly to the
  // steady clock's whole ticks.
  r.arrived = o.origin +
              std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(at));
  return r;
}

TEST(Promises, TheOutputIsWhatItWasOrTheCompleteJoinOrAJoinWhereNoneWas) {
  // Built from the same seed and entries as the observation made for each case, so bodies taken
  // from it match those the check works out for that case.
  const Observation base = observation();
  const std::string other = "another video";
  struct Case {
    const char* what;
    // No value means there is no file, while an empty string is a file without bytes. The cases
    // need both: a removed output and an emptied one are separate faults.
    std::optional<std::string> before, after;
    bool kept;
  };
  const Case cases[] = {
      {"nothing before, nothing after", std::nullopt, std::nullopt, true},
      {"as it was", other, other, true},
      {"replaced by the complete join", other, all(base), true},
      {"an incomplete join where none was", std::nullopt, body(base, 0) + body(base, 2), true},
      {"replaced by an incomplete join", all(base), body(base, 0) + body(base, 2), false},
      {"replaced by an empty file", other, "", false},
      {"removed", other, std::nullopt, false},
  };
  for (const Case& c : cases) {
    Observation o = observation();
    if (c.before) o.before["mp4/Same.mp4"] = *c.before;
    if (c.after) o.after["mp4/Same.mp4"] = *c.after;
    EXPECT_EQ(check_output_kept_or_joined(o).empty(), c.kept) << c.what;
  }
}

TEST(Promises, AnIncompleteJoinGoesBesideAnEarlierFileAndNowhereElse) {
  // Entries 0 and 2 are stored and entry 1 is not, while the earlier output stays as it was. The
  // right join beside it is therefore body 0 followed by body 2, under a new name in mp4/.
  Observation o = observation();
  o.before["mp4/Same.mp4"] = all(o);
  o.after["mp4/Same.mp4"] = all(o);
  o.job_dir = "m3u8/1797000000/";
  o.after["m3u8/1797000000/0.ts"] = body(o, 0);
  o.after["m3u8/1797000000/2.ts"] = body(o, 2);
  // Exactly one finding is expected, so that a single missing join is not reported several times
  // over.
  EXPECT_EQ(check_incomplete_join_beside(o).size(), 1u) << "two of three stored, none beside";
  o.after["mp4/Same.8123456789-1.mp4"] = body(o, 0) + body(o, 2);
  EXPECT_TRUE(check_incomplete_join_beside(o).empty());
  EXPECT_TRUE(check_list_order(o).empty()) << "the join beside is checked for its order";

  // With no file there before, an incomplete join could have taken the output's own name, so the
  // same file beside it is now a fault.
  o.before.erase("mp4/Same.mp4");
  EXPECT_FALSE(check_incomplete_join_beside(o).empty()) << "beside nothing";
}

TEST(Promises, AStoredSegmentIsABodySentWhole) {
  const Observation base = observation();
  // The cases range from bytes that are plainly no video to bytes that look like it. Cutting 188
  // bytes, one transport stream packet, leaves a file still made of whole packets, so a check of
  // packet boundaries would let it through; only comparing with the entry's full bytes finds it.
  const struct {
    const char* what;
    std::string bytes;
    bool kept;
  } cases[] = {
      {"whole", body(base, 1), true},
      {"empty", "", false},
      {"a web page", " \r\n<html><body>Please sign in</body></html>", false},
      {"half", body(base, 1).substr(0, 50), false},
      {"whole packets, but only a part", body(base, 1).substr(0, body(base, 1).size() - 188),
       false},
      {"as sent, encrypted", encrypt(body(base, 1), Cipher{}), false},
      {"with the disguise before it kept", std::string("\x89PNG\r\n\x1a\n", 8) + body(base, 1),
       false},
  };
  for (const auto& c : cases) {
    Observation o = observation();
    o.job_dir = "m3u8/1797000000/";
    o.after["m3u8/1797000000/1.ts"] = c.bytes;
    // A temporary file lies in the job's directory in every case, the good one included, so the
    // check has to pass over it and not take it for a broken segment.
    o.after["m3u8/1797000000/.2.ts.8123456789-1.part"] = "not yet whole";
    // The log says the entry came whole in every case, so a finding can only come from the stored
    // bytes.
    o.requests = {request(o, 0, "hls-720p1.ts", AnswerKind::whole)};
    EXPECT_EQ(check_stored_segments(o).empty(), c.kept) << c.what;
  }
}

TEST(Promises, AnFmp4JoinHasItsInitSectionFirst) {
  Observation o = observation();
  // Set before any bytes are taken, since the init section and the complete join are both worked
  // out from the scenario.
  o.scenario.init_section = true;
  // An earlier file has to be there: without one an incomplete join may take the name, and the
  // output check would have no reason to object to the missing init section below.
  o.before["mp4/Same.mp4"] = "another video";
  const std::string init = init_section_video(o.scenario);
  o.after["mp4/Same.mp4"] = init + all(o);
  // Ties the join made by hand here to complete_join(), so the two cannot drift apart unnoticed.
  EXPECT_EQ(o.after["mp4/Same.mp4"], complete_join(o.scenario));
  EXPECT_TRUE(check_output_kept_or_joined(o).empty());
  EXPECT_TRUE(check_list_order(o).empty());
  o.after["mp4/Same.mp4"] = all(o);
  EXPECT_FALSE(check_output_kept_or_joined(o).empty()) << "without the init section";
  EXPECT_FALSE(check_list_order(o).empty());
}

TEST(Promises, ARefusedStreamAsksForNoSegmentAndWritesNothing) {
  const struct {
    const char* what;
    // The first case keeps the promise, and each later one differs from it in a single flag, so a
    // case that fails points at one rule.
    bool segment_asked, written, output_changed, leftover_removed, merged;
    bool kept;
  } cases[] = {
      {"refused at once", false, false, false, true, false, true},
      {"a segment asked for", true, false, false, true, false, false},
      {"a file written", false, true, false, true, false, false},
      {"the output changed", false, false, true, true, false, false},
      {"ended as if saved", false, false, false, true, true, false},
  };
  for (const auto& c : cases) {
    Observation o = observation();
    o.scenario.keys = 1;
    o.scenario.key_tags = {{0, 0, false}};
    // This alone makes refused() true; the key and its tag above give the fault a key to belong
    // to.
    o.scenario.stream_fault = StreamFault::key_short;
    o.outcome = c.merged ? JobOutcome::merged : JobOutcome::failed;
    o.before["mp4/Same.mp4"] = "an earlier video";
    // A killed run's temporary file is the one thing a refused job may remove, so its absence
    // afterwards must not count as a change.
    o.before["mp4/.merge.8123456789-3.part"] = "half a merge";
    o.after["mp4/Same.mp4"] = c.output_changed ? all(o) : "an earlier video";
    if (!c.leftover_removed) o.after["mp4/.merge.8123456789-3.part"] = "half a merge";
    if (c.written) o.after["m3u8/1797000000.m3u8"] = "a record";
    if (c.segment_asked) o.requests = {request(o, 0, "hls-720p0.ts", AnswerKind::whole)};
    EXPECT_EQ(check_refused_stream_untouched(o).empty(), c.kept) << c.what;
  }
  // The counterpart: a record written and a segment asked for, as in two of the faulty cases, but
  // with no stream fault. The check must stay silent for streams that were not refused.
  Observation saved = observation();
  saved.after["m3u8/1797000000.m3u8"] = "a record";
  saved.requests = {request(saved, 0, "hls-720p0.ts", AnswerKind::whole)};
  EXPECT_TRUE(check_refused_stream_untouched(saved).empty()) << "a stream not refused";
}

TEST(Promises, TheJoinHoldsEveryEntryDeliveredWholeInListOrder) {
  Observation o = observation();
  // No request is logged, so nothing counts as delivered and the finding can only come from the
  // order.
  o.after["mp4/Same.mp4"] = body(o, 1) + body(o, 0) + body(o, 2);
  EXPECT_FALSE(check_list_order(o).empty()) << "out of order";

  o.after["mp4/Same.mp4"] = body(o, 0) + body(o, 2);
  o.requests = {request(o, 0, "hls-720p0.ts", AnswerKind::whole),
                request(o, 0, "hls-720p1.ts", AnswerKind::empty),
                request(o, 0, "hls-720p2.ts", AnswerKind::whole)};
  EXPECT_TRUE(check_list_order(o).empty()) << "the one missing was never delivered";
  // The output is unchanged from the passing step above. One later whole answer for entry 1 is
  // enough to turn its absence into a fault.
  o.requests.push_back(request(o, 1, "hls-720p1.ts", AnswerKind::whole));
  EXPECT_FALSE(check_list_order(o).empty()) << "delivered whole, and left out";

  // The same address twice: delivered twice, so in the join twice.
  o.scenario.entries = {"hls-720p0.ts", "hls-720p1.ts", "hls-720p0.ts"};
  o.requests = {request(o, 0, "hls-720p0.ts", AnswerKind::whole),
                request(o, 0, "hls-720p1.ts", AnswerKind::whole),
                request(o, 0, "hls-720p0.ts", AnswerKind::whole)};
  // Every address is in the join, yet the list has three entries and all three came whole.
  // Deliveries must be counted per entry and not per address, or this join would pass.
  o.after["mp4/Same.mp4"] = body(o, 0) + body(o, 1);
  EXPECT_FALSE(check_list_order(o).empty());
  o.after["mp4/Same.mp4"] = body(o, 0) + body(o, 1) + body(o, 0);
  EXPECT_TRUE(check_list_order(o).empty());
}

TEST(Promises, NoRequestInsideTheWaitABusyAnswerNamed) {
  // The pause is the longer of the job's own, 1 s after a first busy answer, and the Retry-After
  // held to 30 s. So 10 gives 10 s, none or 0 gives 1 s, and 100000 gives 30 s. Times 1 ms to
  // either side of these pin the bounds.
  const struct {
    const char* what;
    std::optional<std::int64_t> retry_after;
    double at;
    const char* entry;
    bool kept;
  } cases[] = {
      {"the refused segment again, early", 10, 3, "hls-720p0.ts", false},
      {"the refused segment again, 1 ms inside the pause", 10, 9.999, "hls-720p0.ts", false},
      {"the refused segment again, after the wait", 10, 10.001, "hls-720p0.ts", true},
      {"another segment, left before the answer was read", 10, 0.05, "hls-720p1.ts", true},
      {"another segment, well after", 10, 2, "hls-720p1.ts", false},
      {"no Retry-After: 1 ms inside the job's own first pause", std::nullopt, 0.999,
       "hls-720p0.ts", false},
      {"no Retry-After: after the job's own first pause", std::nullopt, 1.001, "hls-720p0.ts",
       true},
      {"Retry-After 0: still the job's own pause", 0, 0.999, "hls-720p0.ts", false},
      {"Retry-After far ahead: 1 ms inside 30 s", 100000, 29.999, "hls-720p0.ts", false},
      {"Retry-After far ahead: after 30 s", 100000, 30.001, "hls-720p0.ts", true},
  };
  for (const auto& c : cases) {
    Observation o = observation();
    // Raised above the usual 20 s because a named wait counts only within the patience; otherwise
    // the 30 s limit could not be seen.
    o.patience_seconds = 120;
    o.requests = {request(o, 0, "hls-720p0.ts", AnswerKind::busy, c.retry_after),
                  request(o, c.at, c.entry, AnswerKind::whole)};
    EXPECT_EQ(check_busy_waits(o).empty(), c.kept) << c.what;
  }
}

TEST(Promises, TheJobsOwnPauseGrowsOverBusyAnswersAndStartsAfreshOnceASegmentCame) {
  // Busy answers without Retry-After at 0, 1.5 and 4 s: the third's pause is 4 s.
  const auto third_then = [](double at, bool stored_before_third) {
    Observation o = observation();
    o.patience_seconds = 120;
    // The first pause is 1 s and ends at 1 s; the second is 2 s, from 1.5 to 3.5 s. The third
    // answer, at 4 s, then pauses for 4 s, until 8 s. These requests keep the promise themselves,
    // so only the last one decides the result.
    o.requests = {request(o, 0, "hls-720p0.ts", AnswerKind::busy),
                  request(o, 1.5, "hls-720p0.ts", AnswerKind::busy)};
    // Arrives just as the second pause ends, which is allowed. It sets the count back, so the busy
    // answer at 4 s pauses for 1 s, until 5 s.
    if (stored_before_third) o.requests.push_back(request(o, 3.5, "hls-720p1.ts", AnswerKind::whole));
    o.requests.push_back(request(o, 4, "hls-720p0.ts", AnswerKind::busy));
    o.requests.push_back(request(o, at, "hls-720p0.ts", AnswerKind::whole));
    return check_busy_waits(o).empty();
  };
  EXPECT_FALSE(third_then(7.999, false));
  EXPECT_TRUE(third_then(8.001, false));
  EXPECT_TRUE(third_then(5.001, true)) << "a segment stored: 1 s again";
  EXPECT_FALSE(third_then(4.999, true));
}

TEST(Promises, OnlyOtherWorkersRequestsInFlightMayArriveAsAPauseBegins) {
  // Entry b.ts is refused at 0 s with a wait of 10 s, and the given entries then arrive together
  // at `at`, far inside that wait. Only the allowance for requests in flight can let them pass.
  const auto after_busy = [](std::vector<const char*> entries, double at) {
    Observation o = observation();
    o.scenario.entries = {"a.ts", "b.ts", "c.ts", "a.ts"};
    o.patience_seconds = 120;
    o.requests = {request(o, 0, "b.ts", AnswerKind::busy, 10)};
    for (const char* entry : entries) o.requests.push_back(request(o, at, entry, AnswerKind::whole));
    return check_busy_waits(o).empty();
  };
  EXPECT_TRUE(after_busy({"a.ts", "c.ts", "c.ts"}, 0.05)) << "a failed attempt and the next";
  // The worker that was refused cannot send its next attempt before reading the answer, so this
  // request gets no allowance, however soon it comes.
  EXPECT_FALSE(after_busy({"b.ts"}, 0.05)) << "the refused segment's next attempt";
  EXPECT_FALSE(after_busy({"c.ts"}, 0.101)) << "1 ms past a request's time in flight";
  EXPECT_TRUE(after_busy({"a.ts"}, 0.05)) << "an address listed twice, the other worker's";
}

TEST(Promises, NoSegmentRequestOnceThePatienceIsOver) {
  // Busy answers every second for 20 s, then `late` requests at `at`.
  const auto busy_then = [](std::size_t late, bool stored_meanwhile, double at = 21) {
    Observation o = observation();
    // The last busy answer comes at 19 s, but the patience is counted from the first, at 0 s, and
    // so ends at 20 s. With 0.1 s in flight, a request at 20.05 s is still allowed and one at 21 s
    // is not.
    for (int s = 0; s < 20; ++s) {
      o.requests.push_back(request(o, s, "hls-720p0.ts", AnswerKind::busy, 1));
    }
    // Added after the busy answers to keep the order of arrival. It ends the run of busy answers
    // half a second before the patience would be over, so the late requests at 21 s begin a new
    // one.
    if (stored_meanwhile) o.requests.push_back(request(o, 19.5, "hls-720p1.ts", AnswerKind::whole));
    for (std::size_t k = 0; k < late; ++k) {
      o.requests.push_back(request(o, at, "hls-720p2.ts", AnswerKind::busy, 1));
    }
    return check_no_request_after_patience(o);
  };
  EXPECT_FALSE(busy_then(1, false).empty()) << "one request after the patience";
  EXPECT_FALSE(busy_then(5, false).empty()) << "one per worker";
  EXPECT_TRUE(busy_then(5, false, 20.05).empty()) << "under way as the patience ended";
  EXPECT_TRUE(busy_then(40, true).empty()) << "a segment stored starts the patience afresh";
}

TEST(Promises, AStoredSegmentCameWholeInAnAnswerThatMayBeStored) {
  const struct {
    const char* what;
    AnswerKind kind;
    bool from_earlier_job;
    bool kept;
  } cases[] = {
      {"sent whole", AnswerKind::whole, false, true},
      {"sent whole under a content coding", AnswerKind::encoded, false, true},
      {"sent whole only as a part (206)", AnswerKind::part, false, false},
      {"sent only under a coding cut short", AnswerKind::cut, false, false},
      {"never sent, taken from the earlier job", AnswerKind::part, true, true},
  };
  // The stored bytes are right in every case, so what decides is where they could have come from.
  // The last case has the same partial answer as the third and passes only because the earlier job
  // holds a good copy.
  for (const auto& c : cases) {
    Observation o = observation();
    o.scenario.earlier = c.from_earlier_job ? EarlierJobState::whole : EarlierJobState::none;
    // These lists run parallel to the entries, one flag for each; a copy marked stale would not be
    // a good file to take over.
    o.scenario.earlier_holds = {c.from_earlier_job, c.from_earlier_job, c.from_earlier_job};
    o.scenario.earlier_stale = {false, false, false};
    o.job_dir = "m3u8/1797000000/";
    o.after["m3u8/1797000000/1.ts"] = body(o, 1);
    o.requests = {request(o, 0, "hls-720p1.ts", c.kind)};
    EXPECT_EQ(check_stored_segments(o).empty(), c.kept) << c.what;
  }
}

TEST(Promises, TheLinesNameTheFilesOnDisk) {
  // The line begins with a carriage return and the sequence that erases to the end of the line, as
  // a redrawn status line leaves them. The check must drop these before it can read the file name.
  const std::string kept_line =
      "\r\x1b[Kmp4/Same.mp4 is left as it was; this job's incomplete join (2 of 3 segments) is "
      "mp4/Same.8123456789-1.mp4\r\n";
  const std::string kept_summary =
      "mp4/Same.8123456789-1.mp4: 2.3 kB from 2 of 3 segments in 0:01 (2.3 kB/s), incomplete\r\n";
  // The terminal says one thing and the disk is varied against it: the join under another name,
  // then an output that changed. The last case turns this round, with good files and a summary
  // that names the wrong one, behind a title sequence.
  const struct {
    const char* what;
    std::string terminal;
    std::string beside_name;
    bool output_changed;
    bool kept;
  } cases[] = {
      {"the kept join where the line says", kept_line + kept_summary, "mp4/Same.8123456789-1.mp4",
       false, true},
      {"the line names a file that is not the incomplete join", kept_line + kept_summary,
       "mp4/Same.8123456789-2.mp4", false, false},
      {"the line says kept, and the output changed", kept_line + kept_summary,
       "mp4/Same.8123456789-1.mp4", true, false},
      {"a summary naming the output, the join beside",
       "\x1b]2;vget\amp4/Same.mp4: 2.3 kB from 2 of 3 segments in 0:01, incomplete\r\n",
       "mp4/Same.8123456789-1.mp4", false, false},
  };
  for (const auto& c : cases) {
    Observation o = observation();
    o.before["mp4/Same.mp4"] = "an earlier video";
    o.after["mp4/Same.mp4"] = c.output_changed ? body(o, 0) + body(o, 2) : "an earlier video";
    o.after[c.beside_name] = body(o, 0) + body(o, 2);
    o.terminal = c.terminal;
    EXPECT_EQ(check_printed_names(o).empty(), c.kept) << c.what;
  }
  Observation whole = observation();
  whole.after["mp4/Same.mp4"] = all(whole);
  whole.terminal = "mp4/Same.mp4: 3.4 kB from 3 segments in 0:01 (3.4 kB/s)\n";
  EXPECT_TRUE(check_printed_names(whole).empty());
  // The file still holds all three segments, so the name is right and only the count of 2 is
  // false.
  whole.terminal = "mp4/Same.mp4: 3.4 kB from 2 of 3 segments in 0:01 (3.4 kB/s), incomplete\n";
  EXPECT_FALSE(check_printed_names(whole).empty()) << "a count the file does not hold";
}

TEST(Promises, NoTemporaryFileStaysAndTheUsersTitleComesBack) {
  Observation o = observation();
  o.job_dir = "m3u8/1797000000/";
  o.before["m3u8/1700000000/.0.ts.8123456789-5.part"] = "a killed run's, in an earlier job";
  // The job removed nothing. The leftover is in a directory it had no part in, so leaving it there
  // is no fault.
  o.after = o.before;
  EXPECT_TRUE(check_no_temporary_files(o).empty()) << "another page's job, not gone on from";
  // The same files, but now the job's own line names the earlier directory, which brings that
  // directory under the promise.
  Observation went_on = o;
  went_on.terminal = "going on from m3u8/1700000000/: 1/3 segments already there\r\n";
  EXPECT_FALSE(check_no_temporary_files(went_on).empty()) << "the earlier job gone on from";
  // One leftover for each place searched: mp4/, the job's directory, and a directory below it. The
  // files are empty, so they must be known by their names.
  for (const char* left : {"mp4/.merge.8123456789-3.part", "m3u8/1797000000/.1.ts.99-1.part",
                           "m3u8/1797000000/deeper/.1.ts.99-1.part"}) {
    Observation with = o;
    with.after[left] = "";
    EXPECT_FALSE(check_no_temporary_files(with).empty()) << left;
  }
  Observation killed_in_job = went_on;
  killed_in_job.after.erase("m3u8/1700000000/.0.ts.8123456789-5.part");
  EXPECT_TRUE(check_no_temporary_files(killed_in_job).empty());
  killed_in_job.before["m3u8/1700000000/deeper/.1.ts.1-1.part"] = "";
  killed_in_job.after["m3u8/1700000000/deeper/.1.ts.1-1.part"] = "";
  EXPECT_FALSE(check_no_temporary_files(killed_in_job).empty()) << "deeper in it";
  // Here the leftover is an earlier run's and not this job's, but mp4/ is cleared in any case, so
  // it may not survive.
  Observation killed = o;
  killed.before["mp4/.merge.8123456789-3.part"] = "";
  killed.after = killed.before;
  EXPECT_FALSE(check_no_temporary_files(killed).empty()) << "the next start removes it";

  const std::string set = set_title_sequence("vget 1/3 (33%)");
  // Writing no title at all passes, as there is nothing to give back. A push without a pop leaves
  // the job's title standing, and so does a title set after the pop, even though pushes and pops
  // then balance.
  const struct {
    std::string bytes;
    bool kept;
  } titles[] = {
      {"", true},
      {std::string(kPushTitle) + set + std::string(kPopTitle), true},
      {std::string(kPushTitle) + set, false},
      {std::string(kPushTitle) + set + std::string(kPopTitle) + set, false},
  };
  for (const auto& t : titles) {
    o.terminal = t.bytes;
    EXPECT_EQ(check_title_restored(o).empty(), t.kept);
  }
}

}  // namespace
}  // namespace vget::simulation
