/*
 * Fetches a stream's keys first, since its init section may be encrypted with one of them, then
 * gives each segment index its video format and decryption.
 */
#include "app/stream_media.h"

#include <optional>
#include <utility>

#include "resolve/get_true_url.h"
#include "resolve/stream_key_fetch.h"
#include "store/init_section.h"

namespace vget {
namespace {

std::optional<SegmentDecryption> decryption(const std::vector<AesBlock>& keys,
                                            const std::optional<SegmentCipher>& cipher) {
  if (!cipher) return std::nullopt;
  // `at` throws std::out_of_range for a key index past the fetched keys, where `[]` would read
  // outside the vector.
  return SegmentDecryption{keys.at(cipher->key), cipher->iv};
}

}  // namespace

SegmentContent StreamMedia::content_of(std::size_t i) const {
  SegmentContent content;
  content.format = format;
  content.decryption = decryption(keys, tags.cipher_of(i));
  return content;
}

StreamMedia fetch_stream_media(StreamKeys tags, const FetchOptions& options) {
  StreamMedia media;
  media.keys = fetch_stream_keys(tags.key_addresses, options);
  if (tags.init) {
    FetchOptions limited = options;
    // An unset time-out becomes kDocumentTimeoutSeconds and a longer one is cut down to it; a
    // shorter one stays.
    limited.timeout_seconds = std::min(options.timeout_seconds.value_or(kDocumentTimeoutSeconds),
                                       kDocumentTimeoutSeconds);
    FetchedInitSection init = fetch_init_section(
        tags.init->address, decryption(media.keys, tags.init->cipher), limited);
    // Fragmented MP4 streams have an init section; a TS stream may have its program tables as
    // one, and its segments are then TS.
    media.format = init.format;
    media.init_section = std::move(init.clear);
  }
  // Moved last, because `tags.key_addresses` and `tags.init` are still read above.
  media.tags = std::move(tags);
  return media;
}

}  // namespace vget
