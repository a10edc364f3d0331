// The keys of an AES-128 encrypted stream, fetched once per job before any segment.
#pragma once

#include <string>
#include <vector>

#include "common/aes128_cbc.h"
#include "common/http_fetch.h"
#include "resolve/resolve_error.h"

namespace vget {

// A key that cannot be had: without it no segment can be decrypted. Said in one line naming the
// key's address and why, never a byte of a key.
class StreamKeyError : public ResolveError {
 public:
  using ResolveError::ResolveError;
};

// Fetches every address once, in order, with `options` (a 2xx status, the whole resource, the
// document time-out) and returns the keys in the same order. A key is exactly 16 bytes; any
// other answer throws StreamKeyError.
std::vector<AesBlock> fetch_stream_keys(const std::vector<std::string>& addresses,
                                        const FetchOptions& options);

}  // namespace vget
