// Fetches one segment into the job's segment directory, with up to 10 attempts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "common/http_fetch.h"
#include "common/message.h"
#include "store/busy_pause.h"
#include "store/clear_body.h"
#include "store/video_check.h"

namespace vget {

inline constexpr int kDownloadAttempts = 10;
inline constexpr double kSegmentTimeoutSeconds = 6.2;

// Why one attempt failed.
struct AttemptFailure {
  // Short, for the user, without the address: "HTTP 403", "HTTP 503 (server busy)",
  // "HTTP 200 with an empty body", "HTTP 200 with application/json, not video: {"error":…",
  // "HTTP 206: only a part of the resource", the fetch's cause for a network failure,
  // "cannot write ..." for the file.
  Message cause;
  // The response's status when it was not 2xx, else 0; with the Retry-After it gave.
  long status = 0;
  std::optional<std::int64_t> retry_after_seconds;
  // Another attempt would fail the same way (a body past kMaxBodyBytes): none is made.
  bool final = false;
};

class AttemptError : public Failure {
 public:
  explicit AttemptError(AttemptFailure failure)
      : Failure(failure.cause), failure_(std::move(failure)) {}
  const AttemptFailure& failure() const noexcept { return failure_; }

 private:
  AttemptFailure failure_;
};

// What a job's segments hold, from its playlist.
struct SegmentContent {
  VideoFormat format = VideoFormat::ts;
  // The segment's key and IV when the stream is encrypted: the body is decrypted as it arrives,
  // and only clear video is checked and stored.
  std::optional<SegmentDecryption> decryption;
};

// What one stored body was.
struct StoredSegment {
  std::uint64_t bytes = 0;                 // stored
  std::uint64_t dropped_prefix_bytes = 0;  // before the TS packets, not stored
};

// Told a stored segment's file name, for the job's record on standard output: the caller
// prints it (the lines are the caller's; this folder writes nothing).
using SegmentNamed = std::function<void(const std::string& tsname)>;

// One attempt: creates "m3u8/" if absent; fetches `url` with the 6.2 s time-out, or the one
// `fetch` names (the other options as given, the body limited to kMaxBodyBytes, and only the
// whole resource taken: see FetchOptions::whole_resource); a status other than 2xx fails the
// attempt, and so does a body that is not video of `content`'s format (see SegmentVideoCheck),
// and any answer when the segment has no file name (`tsname` empty: see segment_naming.h). The
// body goes, as it arrives and is checked, into a temporary file in the job's segment
// directory (created if absent), so memory does not grow with the segment; once the transfer is
// complete `on_name` is told the segment's file name, the file is renamed into place as
// `tsname` and `on_name` is told the name again. A failure to store the body tells it the name
// once. Throws AttemptError on any failure, leaving no temporary file behind.
StoredSegment download_once(const std::string& url, const std::optional<std::string>& tsname,
                            const std::string& outputdir, const FetchOptions& fetch = {},
                            const SegmentContent& content = {}, const SegmentNamed& on_name = {});

struct DownloadResult {
  bool stored = false;
  std::uint64_t bytes = 0;  // the segment's size, when stored
  // When not stored: why the last attempt failed (none if none started).
  std::optional<Message> failure;
  // When stored: the bytes of a disguise dropped before the video (see SegmentVideoCheck).
  std::uint64_t dropped_prefix_bytes = 0;
};

// Runs download_once (same arguments) until it succeeds, at most 10 times, or until a failure
// that another attempt would only repeat (AttemptFailure::final). Each attempt first waits out
// the job's pause after a busy answer (429, 503; see BusyPause), which this download's own busy
// answers set and its stored segment ends; without `job_pause`, a pause of its own. Stored
// after success; not stored after the tenth failure, as soon as the pause's patience is over
// (failing with the busy answer's cause, "HTTP 503 (server busy)", and no further request), or
// as soon as fetch.cancel turns true (no attempt starts after that, and a wait ends within a
// tenth of a second). Never throws.
DownloadResult download(const std::string& url, const std::optional<std::string>& tsname,
                        const std::string& outputdir, const FetchOptions& fetch = {},
                        BusyPause* job_pause = nullptr, const SegmentContent& content = {},
                        const SegmentNamed& on_name = {});

}  // namespace vget
