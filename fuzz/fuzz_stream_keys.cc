// What a media playlist's tags say of its segments' keys and init section. Input: the media
// playlist's text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "resolve/resolve_error.h"
#include "resolve/stream_keys.h"
#include "resolve/text_patterns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vget;
  using namespace vget::fuzz;
  const std::string_view content = as_text(data, size);
  // A byte-range tag: a line starting with it and its colon.
  const bool byte_ranges = content.starts_with("#EXT-X-BYTERANGE:") ||
                           content.find("\n#EXT-X-BYTERANGE:") != std::string_view::npos;
  std::size_t segments = 0;
  for_each_capture(TextPattern::kSegmentEntry, content, [&segments](std::string_view) {
    ++segments;
    return true;
  });
  StreamKeys keys;
  try {
    keys = read_stream_keys("https://cdn.test/v/", content);
  } catch (const ResolveError&) {
    // Refused with one line: the only failure there is.
    return 0;
  }
  // Byte ranges are never fetched.
  FUZZ_CHECK(!byte_ranges);
  // Without a key tag nothing is encrypted.
  if (content.find("#EXT-X-KEY") == std::string_view::npos) FUZZ_CHECK(!keys.encrypted());
  // Each key address once.
  std::vector<std::string> sorted = keys.key_addresses;
  std::sort(sorted.begin(), sorted.end());
  FUZZ_CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
  // Runs in segment order, each starting where the last one did not.
  for (std::size_t r = 1; r < keys.runs.size(); ++r) {
    FUZZ_CHECK(keys.runs[r - 1].first_segment < keys.runs[r].first_segment);
  }
  // Every segment's cipher names a key that is fetched.
  bool any = false;
  for (std::size_t i = 0; i < segments; ++i) {
    if (const auto cipher = keys.cipher_of(i)) {
      FUZZ_CHECK(cipher->key < keys.key_addresses.size());
      any = true;
    }
  }
  if (keys.init && keys.init->cipher) {
    FUZZ_CHECK(keys.init->cipher->key < keys.key_addresses.size());
    any = true;
  }
  FUZZ_CHECK(any == keys.encrypted());
  return 0;
}
