// Whether a segment body is video, and what of it is stored. Input: a format byte (even: TS,
// odd: fMP4), a piece-size byte, then the body.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "store/video_check.h"

namespace vget::fuzz {
namespace {

struct Outcome {
  std::optional<std::string> refused;
  std::string stored;
  std::uint64_t dropped = 0;
};

Outcome check(VideoFormat format, std::string_view body, std::size_t piece_size) {
  Outcome o;
  SegmentVideoCheck video(format);
  const auto store = [&o](std::string_view bytes) { o.stored.append(bytes); };
  try {
    for (std::size_t at = 0; at < body.size(); at += piece_size) {
      video.piece(body.substr(at, piece_size), store);
    }
    video.end(store);
    o.dropped = video.dropped_prefix_bytes();
  } catch (const NotVideo& e) {
    o.refused = e.what();
  }
  return o;
}

}  // namespace
}  // namespace vget::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vget;
  using namespace vget::fuzz;
  if (size < 2) return 0;
  const VideoFormat format = data[0] % 2 == 0 ? VideoFormat::ts : VideoFormat::fmp4;
  const std::size_t piece_size = 1 + data[1] % 200;
  const std::string_view body = as_text(data + 2, size - 2);
  const Outcome whole = check(format, body, body.size() + 1);
  const Outcome cut = check(format, body, piece_size);
  // However the body arrives, the same decision and the same bytes.
  FUZZ_CHECK(whole.refused == cut.refused);
  // A refused body's file is thrown away, whatever reached it before the refusal.
  if (whole.refused) return 0;
  FUZZ_CHECK(whole.stored == cut.stored);
  FUZZ_CHECK(whole.dropped == cut.dropped);
  // What is stored is the body from where its video starts, nothing added.
  FUZZ_CHECK(whole.dropped + whole.stored.size() == body.size());
  FUZZ_CHECK(body.substr(whole.dropped) == whole.stored);
  FUZZ_CHECK(!whole.stored.empty());
  if (format == VideoFormat::fmp4) {
    FUZZ_CHECK(whole.dropped == 0);
    return 0;
  }
  FUZZ_CHECK(whole.dropped < kMaxTsPrefixBytes);
  FUZZ_CHECK(whole.stored.size() % 188 == 0);
  for (std::size_t at = 0; at < whole.stored.size(); at += 188) {
    FUZZ_CHECK(whole.stored[at] == 0x47);
  }
  // Behind a prefix, at least four packets line up.
  if (whole.dropped > 0) FUZZ_CHECK(whole.stored.size() >= 4 * 188);
  return 0;
}
