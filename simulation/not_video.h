// Answers under 2xx to a segment's address that are no video, as servers, proxies and
// content networks send them when something went wrong and the status says it went right:
// nothing, zeros, random bytes, error documents in any media type, pictures, a web page labelled
// as video, the segment cut short, a part of it (206). None of them may be stored.
#pragma once

#include <optional>
#include <random>
#include <string>

#include "simulation/stream_cipher.h"
#include "testing/test_site.h"

namespace vget::simulation {

// One such answer for the segment whose clear bytes are `video` (TS unless `fmp4`), encrypted
// as the list says (`cipher`): a server that encrypts its segments may send its error bodies
// clear or encrypted like a segment.
testing::Reply not_video_answer(std::mt19937_64& rng, const std::string& video, bool fmp4,
                                const std::optional<Cipher>& cipher);

// An error document of a drawn length, as JSON, XML, HTML or plain text, under a drawn media
// type (or none).
testing::Reply error_document(std::mt19937_64& rng, int status);

}  // namespace vget::simulation
