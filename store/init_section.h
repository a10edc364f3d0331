// A stream's init section (the playlist's map): fetched once per job, checked, and held for the
// merge to write first. Fragmented MP4 streams have one; a TS stream may have its program
// tables as one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/http_fetch.h"
#include "common/message.h"
#include "store/clear_body.h"
#include "store/video_check.h"

namespace vget {

// Real init sections are a few kilobytes (track descriptions); the section is held in memory
// for the whole job.
inline constexpr std::uint64_t kMaxInitSectionBytes = std::uint64_t{16} << 20;

// The init section could not be had; its message names its address and why.
class InitSectionError : public Failure {
 public:
  using Failure::Failure;
};

// An init section's clear bytes, and the kind of video its segments are.
struct FetchedInitSection {
  std::string clear;
  VideoFormat format = VideoFormat::fmp4;
};

// Fetches `address` with `options` (the whole resource, at most kMaxInitSectionBytes, a 2xx
// status), decrypts it with `decryption` when given, and checks that it is an init section
// (check_init_section). Throws InitSectionError.
FetchedInitSection fetch_init_section(const std::string& address,
                               const std::optional<SegmentDecryption>& decryption,
                               const FetchOptions& options);

}  // namespace vget
