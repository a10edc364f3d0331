#include "store/video_check.h"

#include <algorithm>

#include "store/iso_boxes.h"

namespace vget {
namespace {

constexpr std::size_t kTsPacket = 188;
constexpr char kTsSync = 0x47;

// Enough of a TS body's start to decide where its packets start: every offset a prefix may
// end at, with the packets that must line up after it.
constexpr std::size_t kTsHeldBytes =
    kMaxTsPrefixBytes + SegmentVideoCheck::kLinedUpPackets * kTsPacket;

}  // namespace

SegmentVideoCheck::SegmentVideoCheck(VideoFormat format, bool allow_prefix)
    : format_(format), allow_prefix_(allow_prefix) {
  // Without a prefix the packets start at the first byte: nothing to hold back.
  ts_started_ = format_ == VideoFormat::ts && !allow_prefix_;
}

void SegmentVideoCheck::piece(std::string_view bytes,
                              const std::function<void(std::string_view)>& store) {
  if (bytes.empty()) return;
  keep_first_bytes(bytes);
  total_ += bytes.size();
  if (format_ == VideoFormat::fmp4) {
    fmp4_piece(bytes);
    store(bytes);
    return;
  }
  ts_piece(bytes, store);
}

void SegmentVideoCheck::end(const std::function<void(std::string_view)>& store) {
  if (total_ == 0) fail("an empty body");
  if (format_ == VideoFormat::fmp4) {
    try {
      boxes_.end();
    } catch (const NotBoxes& e) {
      fail(e.what());
    }
    if (!moof_ || !mdat_) fail("no movie fragment (moof and mdat)");
    return;
  }
  if (!ts_started_) find_ts_start(true, store);
  // Segmenters write whole packets: a part of one means the body was cut.
  if (next_sync_ != 0) fail("a trailing part of a TS packet");
}

void SegmentVideoCheck::ts_piece(std::string_view bytes,
                                 const std::function<void(std::string_view)>& store) {
  // Held only as far as the start can be decided: a few KiB, whatever the pieces' size.
  while (!ts_started_ && !bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kTsHeldBytes - held_.size());
    held_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    find_ts_start(false, store);
  }
  if (bytes.empty()) return;
  ts_lined_up(bytes);
  store(bytes);
}

// Only the sync positions are looked at.
void SegmentVideoCheck::ts_lined_up(std::string_view bytes) {
  std::size_t at = next_sync_;
  for (; at < bytes.size(); at += kTsPacket) {
    if (bytes[at] != kTsSync) fail("a TS packet without its sync byte");
  }
  next_sync_ = at - bytes.size();
}

bool SegmentVideoCheck::find_ts_start(bool ended,
                                      const std::function<void(std::string_view)>& store) {
  for (std::size_t start = 0; start < kMaxTsPrefixBytes; ++start) {
    if (start >= held_.size()) {
      if (ended) break;
      return false;
    }
    if (held_[start] != kTsSync) continue;
    const std::size_t whole = (held_.size() - start) / kTsPacket;
    if (!ended && whole < kLinedUpPackets) return false;
    // A short body has fewer packets than would be asked of a long one: at its first byte all
    // of them count; behind a prefix, too few to tell video from a document.
    if (start > 0 && whole < kLinedUpPackets) continue;
    const std::size_t packets = std::min(whole, kLinedUpPackets);
    bool lined_up = packets > 0;
    for (std::size_t k = 1; k < packets && lined_up; ++k) {
      lined_up = held_[start + k * kTsPacket] == kTsSync;
    }
    if (!lined_up) continue;
    ts_started_ = true;
    dropped_ = start;
    next_sync_ = 0;
    const std::string_view kept = std::string_view(held_).substr(start);
    ts_lined_up(kept);
    store(kept);
    std::string().swap(held_);
    return true;
  }
  fail("no TS packets in its first 8 KiB");
}

void SegmentVideoCheck::fmp4_piece(std::string_view bytes) {
  try {
    boxes_.take(bytes, [this](std::string_view type) {
      if (type == "moof") moof_ = true;
      if (type == "mdat") mdat_ = true;
    });
  } catch (const NotBoxes& e) {
    fail(e.what());
  }
}

void SegmentVideoCheck::keep_first_bytes(std::string_view bytes) {
  if (first_bytes_.size() >= kShownBodyBytes) return;
  first_bytes_.append(bytes.substr(0, kShownBodyBytes - first_bytes_.size()));
}

void SegmentVideoCheck::fail(const std::string& why) const { throw NotVideo(why, first_bytes_); }

VideoFormat check_init_section(std::string_view bytes) {
  const std::string first_bytes(bytes.substr(0, kShownBodyBytes));
  if (bytes.empty()) throw NotVideo("an empty body", first_bytes);
  // A TS stream's map is its program tables in packets of their own. A box whose size starts
  // with the sync byte would be over a gigabyte, so the two kinds never take the same bytes.
  if (static_cast<unsigned char>(bytes.front()) == 0x47) {
    try {
      SegmentVideoCheck ts(VideoFormat::ts, false);
      const auto none = [](std::string_view) {};
      ts.piece(bytes, none);
      ts.end(none);
      return VideoFormat::ts;
    } catch (const NotVideo&) {
      // Not packets either: said as the MP4 init section it is not, below.
    }
  }
  IsoBoxes boxes;
  bool first = true;
  bool ftyp_first = false;
  bool moov = false;
  try {
    boxes.take(bytes, [&](std::string_view type) {
      if (first) ftyp_first = type == "ftyp";
      first = false;
      if (type == "moov") moov = true;
    });
    boxes.end();
  } catch (const NotBoxes& e) {
    throw NotVideo(e.what(), first_bytes);
  }
  if (!ftyp_first) throw NotVideo("no ftyp box first", first_bytes);
  if (!moov) throw NotVideo("no moov box", first_bytes);
  return VideoFormat::fmp4;
}

}  // namespace vget
