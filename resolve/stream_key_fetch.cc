#include "resolve/stream_key_fetch.h"

#include <algorithm>
#include <cstring>

#include "resolve/get_true_url.h"
#include "screen/message_text.h"
#include "screen/network_text.h"

namespace vget {
namespace {

AesBlock fetch_key(const std::string& address, const FetchOptions& options) {
  const auto fail = [&address](const std::string& why) {
    throw StreamKeyError(shown(address) + ": the stream's key " + why);
  };
  FetchOptions limited = options;
  limited.whole_resource = true;
  limited.offer_compression = false;  // 16 random bytes
  // One byte past a key is enough to tell that the answer is none.
  limited.max_body_bytes = kAesKeyBytes + 1;
  limited.timeout_seconds =
      std::min(options.timeout_seconds.value_or(kDocumentTimeoutSeconds), kDocumentTimeoutSeconds);
  FetchResult fetched;
  try {
    fetched = http_get(address, limited);
  } catch (const BodyOverLimit&) {
    fail("is longer than 16 bytes: it is no AES-128 key");
  } catch (const FetchError& e) {
    fail("cannot be fetched: " + message_text(e.cause()));
  }
  if (fetched.status < 200 || fetched.status > 299) {
    fail("cannot be fetched: HTTP " + std::to_string(fetched.status));
  }
  if (fetched.body.size() != kAesKeyBytes) {
    fail("is " + std::to_string(fetched.body.size()) + " bytes, not 16: it is no AES-128 key");
  }
  AesBlock key{};
  std::memcpy(key.data(), fetched.body.data(), key.size());
  wipe_secret(fetched.body);
  return key;
}

}  // namespace

std::vector<AesBlock> fetch_stream_keys(const std::vector<std::string>& addresses,
                                        const FetchOptions& options) {
  std::vector<AesBlock> keys;
  keys.reserve(addresses.size());
  for (const std::string& address : addresses) keys.push_back(fetch_key(address, options));
  return keys;
}

}  // namespace vget
