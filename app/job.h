#pragma once

#include <chrono>
#include <istream>
#include <string>

#include "common/http_fetch.h"
#include "common/message.h"
#include "store/busy_pause.h"

namespace vget {

enum class JobEnd { merged, interrupted };

// The input ended (a list of addresses read to its end, Ctrl-D, Ctrl-Z): the program's
// ordinary end, told apart from a failure.
struct EndOfInput : Failure {
  EndOfInput() : Failure(message(TextId::end_of_input)) {}
};

// How long a job waits on a busy server, and the clock it measures that in. The program runs
// with the defaults; a test that runs many jobs with busy servers passes a faster clock.
struct JobTiming {
  std::chrono::steady_clock::duration busy_patience = kBusyPatience;
  PauseClock clock = real_clock();
};

// One job for a typed page address: clear up what killed runs left in "mp4/", resolve the
// stream, print the segment list and the job's name, fetch every segment with at most five
// workers, say what is missing, and merge. An interrupt (see install_interrupt_handler) during
// the downloads or the merge ends the job at the next step with its temporary files removed,
// its status line gone and the user's window title back (JobEnd::interrupted).
// Failures outside a segment task are thrown. `options` carries test settings (a CA file);
// the proxy is the platform's, read once at the start of the job. A time-out in `options` also
// takes the place of the segments' own (see download_once).
JobEnd run_job(const std::string& page_url, const FetchOptions& options = {},
               const JobTiming& timing = {});

// The console loop: prompt, read, check, run a job, prompt again. Returns only after an
// interrupt during a job (with the exit status to use: 128 + the signal's number on POSIX); throws
// EndOfInput at the end of input, and any failure outside a segment task. Every job has the
// patience busy_patience_from_environment() gives (see busy_patience.h).
int run_job_loop(std::istream& in, const FetchOptions& fetch = {});

}  // namespace vget
