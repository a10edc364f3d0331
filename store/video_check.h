// A stored segment is video. A server or a proxy in front of it may answer a segment's address
// with success and send nothing, a log-in page, an error document ({"error":"token expired"}),
// an image or a body cut short; stored, any of them would take a place in the joined file and
// hide the failure. So a body is stored only when its bytes have the shape of the video the
// playlist announced, checked as they arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "store/iso_boxes.h"

namespace vget {

// A TS stream (with or without an init section of its program tables), or fragmented MP4 (the
// playlist has an init section of ISO BMFF boxes).
enum class VideoFormat { ts, fmp4 };

// What a body that is not video looked like, for the attempt's line. what() says in a few
// words what was wrong with it.
class NotVideo : public std::runtime_error {
 public:
  NotVideo(const std::string& why, std::string first_bytes)
      : std::runtime_error(why), first_bytes_(std::move(first_bytes)) {}
  // The first up to kShownBodyBytes bytes of the body; empty for an empty body.
  std::string first_bytes() const { return first_bytes_; }

 private:
  std::string first_bytes_;
};

// How much of a refused body's start NotVideo keeps.
inline constexpr std::size_t kShownBodyBytes = 48;

// How far into a TS body its packets may start: the bytes before them (an image's header some
// sites put in front of every segment) are dropped.
inline constexpr std::size_t kMaxTsPrefixBytes = 8 * 1024;

// Follows a segment's (clear) bytes as they arrive, checked as they arrive (no second pass),
// and hands on the bytes to store.
//
// TS: 188-byte packets, each starting with the sync byte 0x47, the body ending on a whole
// packet (real segmenters write whole packets: a part-packet at the end means a cut body). The
// packets start at the first offset below kMaxTsPrefixBytes where kLinedUpPackets packets line
// up; at offset 0 a shorter body's packets all count. With a prefix, always kLinedUpPackets: a
// short error document holding a "G" 188 bytes before its end would otherwise pass as a
// disguised packet. With allow_prefix false, only at offset 0.
// fMP4: ISO BMFF boxes whose sizes add up exactly to the body's end, types of printable ASCII,
// none larger than any body a fetch takes, holding a `moof` and an `mdat`.
class SegmentVideoCheck {
 public:
  explicit SegmentVideoCheck(VideoFormat format, bool allow_prefix = true);
  // Takes the body's next bytes; calls `store` with bytes to store, in order (bytes may be
  // held back until the start of the video is known). Throws NotVideo as soon as the body
  // shows it is not video.
  void piece(std::string_view bytes, const std::function<void(std::string_view)>& store);
  // The body has ended: stores what was held back, or throws NotVideo (also for an empty body,
  // a trailing part of a TS packet, boxes whose sizes do not add up to the end).
  void end(const std::function<void(std::string_view)>& store);
  // Bytes dropped before the TS packets (a disguise), 0 when none.
  std::uint64_t dropped_prefix_bytes() const { return dropped_; }

  // How many packets must line up to place the start of a TS stream after a prefix.
  static constexpr std::size_t kLinedUpPackets = 4;

 private:
  void ts_piece(std::string_view bytes, const std::function<void(std::string_view)>& store);
  void ts_lined_up(std::string_view bytes);
  // Places the packets' start in held_ once the bytes held (all of the body when `ended`)
  // decide it, and stores from there; false while undecided. Throws NotVideo when no offset
  // can be the start.
  bool find_ts_start(bool ended, const std::function<void(std::string_view)>& store);
  void fmp4_piece(std::string_view bytes);
  void keep_first_bytes(std::string_view bytes);
  [[noreturn]] void fail(const std::string& why) const;

  VideoFormat format_;
  bool allow_prefix_;
  std::uint64_t total_ = 0;
  std::string first_bytes_;
  // TS: the body's start, held while the packets' start is not yet known.
  std::string held_;
  bool ts_started_ = false;
  // TS: how far into the next piece the next sync byte is.
  std::size_t next_sync_ = 0;
  std::uint64_t dropped_ = 0;
  // fMP4: the boxes so far, and whether a fragment's two were among them.
  IsoBoxes boxes_;
  bool moof_ = false;
  bool mdat_ = false;
};

// An init section (EXT-X-MAP) and the kind of video whose segments follow it: whole TS packets
// from the first byte (a TS stream's PAT and PMT, as SegmentVideoCheck takes TS without a
// prefix), or fMP4: ISO BMFF boxes whose sizes add up to the whole, with an `ftyp` first and a
// `moov`. Throws NotVideo, saying what an MP4 init section lacks, otherwise.
VideoFormat check_init_section(std::string_view bytes);

}  // namespace vget
