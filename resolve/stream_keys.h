// What a media playlist's tags say about its segments beyond their addresses: the AES-128 keys
// and IVs they are encrypted with (#EXT-X-KEY) and the init section they follow (#EXT-X-MAP).
// Segment i is the i-th segment entry get_ts lists (TextPattern::kSegmentEntry); a tag applies
// to segment i when its line starts before the end of that entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/aes128_cbc.h"
#include "resolve/get_ts.h"
#include "resolve/resolve_error.h"

namespace vget {

// The stream uses something this program does not fetch or decrypt; said in one line.
class UnsupportedStream : public ResolveError {
  using ResolveError::ResolveError;
};

struct SegmentCipher {
  std::size_t key = 0;  // index into StreamKeys::key_addresses
  AesBlock iv{};
};

struct InitSection {
  std::string address;
  std::optional<SegmentCipher> cipher;
};

// From this segment on (up to the next run's first), the key in force: none when the segments
// are clear, and the tag's IV if it gives one (else each segment's media sequence number).
struct CipherRun {
  std::size_t first_segment = 0;
  std::optional<std::size_t> key;
  std::optional<AesBlock> iv;
};

struct StreamKeys {
  std::vector<std::string> key_addresses;  // each distinct key address once, in order of first use
  std::optional<InitSection> init;         // from #EXT-X-MAP

  // Runs of segments under one key tag, in segment order: a run begins only where the key in
  // force changes, so a list of any length under one key is one run. Before the first run the
  // segments are clear.
  std::vector<CipherRun> runs;
  std::uint64_t media_sequence = 0;  // #EXT-X-MEDIA-SEQUENCE, the first segment's number

  // The cipher of segment i (its place in ts_list), or nothing when it is clear.
  std::optional<SegmentCipher> cipher_of(std::size_t i) const;
  bool encrypted() const;  // any segment or the init section has a cipher
};

// The IV of a segment without one of its own: its media sequence number as a 128-bit
// big-endian number.
AesBlock sequence_iv(std::uint64_t media_sequence, std::size_t index);

// `playlist_address` is the media playlist's own address (where `content` came from); key and
// map addresses are read against it by RFC 3986 (resolve_address), not joined as segment
// entries are. Throws UnsupportedStream, one line for the user,
// for a stream this program cannot save as it is: byte ranges (#EXT-X-BYTERANGE, or a map
// with BYTERANGE), a method other than NONE or AES-128 or a key format other than "identity",
// a key or map tag it cannot read (AES-128 without a URI, an IV not 0x and 1 to 32 hex digits),
// more than one map (the same address under the same key again, as after a discontinuity, is
// the same map), a map below the first segment, and segments whose IVs come from a media
// sequence number that is no number. Throws ResolveError, naming the segment base, when the key
// addresses in use would take more than `max_key_bytes` (each counted as get_ts counts a
// segment address).
StreamKeys read_stream_keys(const std::string& playlist_address, std::string_view content,
                            std::size_t max_key_bytes = kMaxSegmentListBytes);

}  // namespace vget
