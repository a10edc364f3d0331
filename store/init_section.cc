#include "store/init_section.h"

#include <algorithm>
#include <utility>

#include "screen/message_text.h"
#include "screen/network_text.h"
#include "store/video_check.h"

namespace vget {

std::string fetch_init_section(const std::string& address,
                               const std::optional<SegmentDecryption>& decryption,
                               const FetchOptions& options) {
  const auto fail = [&address](const std::string& why) {
    throw InitSectionError(shown(address) + ": the stream's init section " + why);
  };
  FetchOptions limited = options;
  limited.whole_resource = true;
  limited.offer_compression = false;  // video, as the segments
  limited.max_body_bytes =
      std::min(options.max_body_bytes.value_or(kMaxInitSectionBytes), kMaxInitSectionBytes);
  FetchResult fetched;
  try {
    fetched = http_get(address, limited);
  } catch (const BodyOverLimit&) {
    fail("is larger than 16 MiB");
  } catch (const FetchError& e) {
    fail("cannot be fetched: " + message_text(e.cause()));
  }
  if (fetched.status < 200 || fetched.status > 299) {
    fail("cannot be fetched: HTTP " + std::to_string(fetched.status));
  }
  std::string clear;
  try {
    ClearBody body(decryption);
    const ClearSink keep = [&clear](std::string_view piece) { clear.append(piece); };
    body.piece(fetched.body, keep);
    body.end(keep);
  } catch (const DecryptError&) {
    fail("does not decrypt with its key");
  }
  std::string().swap(fetched.body);
  try {
    check_init_section(clear);
  } catch (const NotVideo& e) {
    fail("is not an MP4 init section: " + shown(e.first_bytes()));
  }
  return clear;
}

}  // namespace vget
