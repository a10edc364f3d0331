// The texts of a job's progress: the status line drawn while segments download, and the
// summary after the merge. Sizes and rates are in decimal units (1 MB = 1,000,000 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/message.h"
#include "screen/language.h"

namespace vget {

// "0 B" .. "999 B", then one decimal: "1.0 KB", "45.2 MB", "1.5 GB" (GB is the largest unit).
std::string format_size(std::uint64_t bytes);

// A size per second: "12.3 MB/s".
std::string format_rate(double bytes_per_second);

// Whole seconds, rounded up: "0:15", "12:05", "1:02:03"; "--" when unknown (nullopt, negative
// or not a number); ">99:59:59" from 100 hours on.
std::string format_time_left(std::optional<double> seconds);

// A job's wall time: "4.2 s" under a minute, then as format_time_left ("1:05", "1:02:03").
std::string format_elapsed(double seconds);

struct StatusFields {
  std::size_t stored = 0;  // segments stored so far
  std::size_t failed = 0;  // segments that failed every attempt
  std::size_t total = 0;   // segments in the job
  std::uint64_t received_bytes = 0;
  std::optional<double> rate;          // bytes per second lately; nullopt: not known yet
  std::optional<double> seconds_left;  // nullopt: not known yet
};

// One line at most columns - 1 wide (the last column would make some terminals wrap):
// "[#########...........] 123/300  2 failed  45.2 MB  12.3 MB/s  0:15 left". The bar counts
// stored and failed segments, "failed" shows only once one has. Narrower terminals drop fields
// from the right, then shrink the bar, then lose it; the count is cut only below 3 columns.
// The fields' words are in `language`; a field is measured by its bytes, which a Chinese
// character outnumbers its columns by.
std::string status_line(const StatusFields& fields, std::size_t columns, Language language);

struct JobSummary {
  std::string output_path;             // as written: escaped where it is shown
  std::uint64_t bytes = 0;             // size of the output file
  std::size_t stored = 0;              // segments stored, taken over ones included
  std::size_t total = 0;               // segments in the job
  double seconds = 0;                  // wall time of the whole job
  std::size_t reused = 0;              // of the stored, taken over from an earlier job of the video
  std::uint64_t downloaded_bytes = 0;  // of the stored, the bytes downloaded (not taken over)
};

// "mp4/Title.mp4: 59.0 MB from 300 segments in 4.2 s (14.0 MB/s)"; with segments missing
// "mp4/Title.mp4: 58.0 MB from 297 of 300 segments in 4.2 s (13.8 MB/s), incomplete"; with
// segments taken over from an earlier job "... from 300 segments (250 reused) in 0.3 s ...".
// The rate is the downloaded bytes over the wall time; without a segment downloaded there is
// none: "mp4/Title.mp4: 59.0 MB from 300 segments (300 reused) in 0.3 s".
Message summary_line(const JobSummary& job);

}  // namespace vget
