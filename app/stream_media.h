// What a job needs, besides the segment list, to store its segments as clear video: the
// stream's keys, its init section and the kind of video its segments are.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/aes128_cbc.h"
#include "common/http_fetch.h"
#include "resolve/stream_keys.h"
#include "store/download.h"

namespace vget {

struct StreamMedia {
  StreamKeys tags;
  std::vector<AesBlock> keys;  // fetched, in the order of tags.key_addresses; secrets
  std::string init_section;    // clear; empty for a stream without one
  VideoFormat format = VideoFormat::ts;

  // What segment `i` of the list must be, and how it is decrypted.
  SegmentContent content_of(std::size_t i) const;
};

// Fetches the keys `tags` names, then the init section it names (decrypted), before any segment:
// a stream whose key or init section cannot be had is refused with one line (StreamKeyError,
// InitSectionError) and nothing is written.
StreamMedia fetch_stream_media(StreamKeys tags, const FetchOptions& options);

}  // namespace vget
