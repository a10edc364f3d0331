// The video a scenario's server holds: each segment's clear bytes, small but shaped as real
// ones are (TS packets, or fMP4 boxes after an init section), the image header some sites put
// before every segment, and the one shape rule the simulation needs to keep its bodies apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "simulation/scenario.h"

namespace vget::simulation {

inline constexpr std::size_t kTsPacketBytes = 188;

// FNV-1a: the same value for the same text in every build, so a seed replays anywhere. Seeds
// the draws for an address.
std::uint64_t text_hash(std::uint64_t seed, const std::string& text);
// How far into a TS body the packets may start, behind a disguise.
inline constexpr std::size_t kMaxDisguiseBytes = 8 * 1024 - 1;

// The clear bytes of the segment at `entry`'s address: 4 to 8 TS packets (0x47, then seeded
// bytes), or, with an init section, `styp`, `moof` (with its `mfhd`) and an `mdat` of seeded
// bytes. The same for the same seed and address.
std::string segment_video(const Scenario& scenario, const std::string& entry);

// The init section: `ftyp` and a `moov`.
std::string init_section_video(const Scenario& scenario);

// An image's header (PNG, JPEG or GIF) and filler, 8 bytes to kMaxDisguiseBytes in all, to put
// before `ts`: drawn so that no byte of it lines up with the packets that follow (one that did
// would make the packets' start a matter of reading, not of the bytes).
std::string disguise(std::mt19937_64& rng);

// How many packets must line up to place the start of TS behind a disguise (fewer when the body
// holds fewer).
inline constexpr std::size_t kLinedUpPackets = 4;

// Where TS behind a disguise starts, as far as bytes can tell: the first offset below 8 KiB at
// which kLinedUpPackets 188-byte packets (or all the body holds, when fewer) start with the sync
// byte, when the packets from there run to the body's end, each with it; nothing when the body
// is no TS.
std::optional<std::size_t> ts_start(const std::string& bytes);
// `bytes` with the bytes that make it read as TS changed, for a body that must be no video.
std::string never_ts(std::string bytes);

}  // namespace vget::simulation
