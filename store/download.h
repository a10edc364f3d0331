// Fetches one segment into the job's segment directory, with up to 10 attempts.
#pragma once

#include <cstdint>
#include <string>

#include "common/http_fetch.h"

namespace vget {

inline constexpr int kDownloadAttempts = 10;
inline constexpr double kSegmentTimeoutSeconds = 6.2;

// One attempt: creates "m3u8/" if absent; fetches `url` with the 6.2 s time-out (the other
// options as given); a status other than 2xx fails the attempt. The body goes, as it arrives,
// into a temporary file in the job's segment directory (created if absent), so memory does not
// grow with the segment; once the transfer is complete the segment's file name is printed, the
// file is renamed into place and the name is printed again. A failure to store the body prints
// the name once. Returns the bytes stored. Throws on any failure, leaving no temporary file
// behind.
std::uint64_t download_once(const std::string& url, const std::string& outputdir,
                            const FetchOptions& fetch = {});

// Runs download_once until it succeeds, at most 10 times, the next attempt at once. True when
// the segment was stored; false after the tenth failure, or as soon as fetch.cancel turns true
// (no attempt starts after that). Never throws. When stored, *stored_bytes (if given) is the
// segment's size.
bool download(const std::string& url, const std::string& outputdir, const FetchOptions& fetch = {},
              std::uint64_t* stored_bytes = nullptr);

}  // namespace vget
