/*
 * Downloads an init section into memory, decrypts it and then checks its format, which needs the
 * clear bytes. Failures caught on the way leave as an InitSectionError that carries the address.
 */
#include "store/init_section.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "store/video_check.h"

namespace vget {

FetchedInitSection fetch_init_section(const std::string& address,
                               const std::optional<SegmentDecryption>& decryption,
                               const FetchOptions& options) {
  // Puts the address ahead of the other message parts and throws, so the code after a call runs
  // only on success.
  const auto fail = [&address](TextId why, std::vector<MessagePart> parts = {}) {
    parts.insert(parts.begin(), outside(address));
    throw InitSectionError(message(why, std::move(parts)));
  };
  FetchOptions limited = options;
  limited.whole_resource = true;
  limited.offer_compression = false;  // video, as the segments
  // The caller can lower the cap but not raise it: no limit gives 16 MiB, 1 MiB stays, 64 MiB
  // becomes 16.
  limited.max_body_bytes =
      std::min(options.max_body_bytes.value_or(kMaxInitSectionBytes), kMaxInitSectionBytes);
  FetchResult fetched;
  try {
    fetched = http_get(address, limited);
  } catch (const BodyOverLimit&) {
    fail(TextId::init_section_too_large);
  } catch (const FetchError& e) {
    fail(TextId::init_section_not_fetched, {inner(e.cause())});
  }
  if (fetched.status < 200 || fetched.status > 299) {
    fail(TextId::init_section_not_fetched,
         {inner(
             message(TextId::http_status, {number(static_cast<std::uint64_t>(fetched.status))}))});
  }
  std::string clear;
  try {
    ClearBody body(decryption);
    const ClearSink keep = [&clear](std::string_view piece) { clear.append(piece); };
    body.piece(fetched.body, keep);
    body.end(keep);
  } catch (const DecryptError&) {
    fail(TextId::init_section_not_decrypted);
  }
  // Swapping with an empty string gives up the fetched buffer now, where clear() could keep its
  // memory allocated.
  std::string().swap(fetched.body);
  FetchedInitSection section;
  try {
    section.format = check_init_section(clear);
  } catch (const NotVideo& e) {
    fail(TextId::init_section_not_mp4, {outside(e.first_bytes())});
  }
  section.clear = std::move(clear);
  return section;
}

}  // namespace vget
