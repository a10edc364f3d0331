#include "resolve/stream_key_fetch.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "resolve/get_true_url.h"

namespace vget {
namespace {

AesBlock fetch_key(const std::string& address, const FetchOptions& options) {
  const auto fail = [&address](TextId why, std::vector<MessagePart> details) {
    details.insert(details.begin(), outside(address));
    throw StreamKeyError(message(why, std::move(details)));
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
    fail(TextId::key_too_long, {number(kAesKeyBytes)});
  } catch (const FetchError& e) {
    fail(TextId::key_cannot_be_fetched, {inner(e.cause())});
  }
  if (fetched.status < 200 || fetched.status > 299) {
    fail(TextId::key_status, {own(std::to_string(fetched.status))});
  }
  if (fetched.body.size() != kAesKeyBytes) {
    fail(TextId::key_wrong_size, {number(fetched.body.size()), number(kAesKeyBytes)});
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
