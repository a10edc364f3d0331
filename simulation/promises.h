// The promises a job keeps about the user's files, each checked on what one scenario left: the
// working directory before and after the job, the server's log and the terminal's bytes. Each
// check returns what it found broken, one line each; nothing when the promise held.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "simulation/fault_site.h"
#include "simulation/scenario.h"
#include "store/busy_pause.h"

namespace vget::simulation {

// Every regular file under the working directory by its path ("mp4/Same.mp4"), with its bytes.
using Files = std::map<std::string, std::string>;

enum class JobOutcome { merged, interrupted, failed };

struct Observation {
  Scenario scenario;
  Files before;
  Files after;
  std::string job_dir;  // "m3u8/<job>/", the directory the job made; empty if none was found
  JobOutcome outcome = JobOutcome::merged;
  std::vector<LoggedRequest> requests;
  std::string terminal;  // the bytes written to standard error
  // The job's busy clock runs `scale` times faster than the real one from `origin` on, and its
  // patience is `patience` on that clock (the job's own unless the run shortened it).
  std::chrono::steady_clock::time_point origin;
  double scale = 1;
  double patience_seconds = std::chrono::duration<double>(kBusyPatience).count();
  // How long, on the real clock, a request may take from the client to the server's log: one
  // arriving within that after a busy answer may have left before the client read it.
  double in_flight_seconds = 0.05;
};

// "mp4/<title>.mp4" for the scenario's title.
std::string output_path(const Scenario& scenario);

// Each entry's clear video in list order: what its whole answer holds once a disguise before it
// is dropped and it is decrypted.
std::vector<std::string> entry_bodies(const Scenario& scenario);
// What the complete output of the scenario's video is: its init section, if any, and every
// entry's clear video in list order.
std::string complete_join(const Scenario& scenario);

// P1: mp4/<title>.mp4 is what it was, or the complete join of this job's segments (the clear
// video, the init section first); with no file there before, an incomplete join may take the
// name.
std::vector<std::string> check_output_kept_or_joined(const Observation& o);
// P1: an incomplete join that found a file there is written beside it under a lasting name in
// mp4/, and nothing else new stays there.
std::vector<std::string> check_incomplete_join_beside(const Observation& o);
// P1: a stream refused for a key or init section that cannot be had (see refused()) sends no
// segment request, ends the job as a failure, and writes, changes and removes nothing (but the
// temporary files killed runs left).
std::vector<std::string> check_refused_stream_untouched(const Observation& o);
// P2: every segment the job stored is whole video: exactly the clear bytes of one entry's whole
// answer (a disguise dropped, decrypted as the list says); never empty, a page, a document, a
// part, the bytes as sent. And its entry came whole at least once, in an answer that may be
// stored (not as a part, however whole its bytes), or from the earlier job's good file.
std::vector<std::string> check_stored_segments(const Observation& o);
// P3: the join is the list's clear video in list order (the init section first, for fMP4), one
// per entry, and holds every entry the server delivered whole.
std::vector<std::string> check_list_order(const Observation& o);
// P4: after a busy answer no segment request starts, job-wide, before the pause is over: at
// least the job's own growing pause (1, 2, 4, 8, 8 ... s over the busy answers since a segment
// was stored) and at least the Retry-After it named, up to 30 s (within the patience). The
// only requests let through are other workers' that arrive within a request's time in flight:
// they may have left before the job read the answer.
std::vector<std::string> check_busy_waits(const Observation& o);
// P4: once busy answers have gone on for the patience with no segment delivered, no further
// segment request (but those already under way, within a request's time in flight).
std::vector<std::string> check_no_request_after_patience(const Observation& o);
// P1: the job's lines name what is on disk: a summary names the file that holds this job's
// join, and a line that says the output was left as it was names, as the incomplete join, a
// new file that is one, of as many segments as it says, with the output unchanged.
std::vector<std::string> check_printed_names(const Observation& o);
// P5: no temporary file of the job stays anywhere, and those that killed runs left are gone
// from every directory the job touched: mp4/, m3u8/, and all through the job's own directory
// and the earlier job's it went on from (its line names it).
std::vector<std::string> check_no_temporary_files(const Observation& o);

// The lines the job wrote to the terminal, as they stand once the status line's redraws and
// the escape sequences are left out.
std::vector<std::string> terminal_lines(const std::string& bytes);
// P5: the terminal's title is the user's again: every title pushed is popped, and nothing sets
// one after the last pop.
std::vector<std::string> check_title_restored(const Observation& o);

// All of the above, each line led by the promise's name.
std::vector<std::string> check_promises(const Observation& o);

}  // namespace vget::simulation
