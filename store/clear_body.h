// A segment's body as clear bytes: decrypted as it arrives when the stream is encrypted, passed
// on as it is otherwise.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/aes128_cbc.h"

namespace vget {

// The key and IV of one AES-128 encrypted resource. A secret: it is never put in a message,
// a file or the job record.
struct SegmentDecryption {
  AesBlock key{};
  AesBlock iv{};
};

using ClearSink = std::function<void(std::string_view)>;

class ClearBody {
 public:
  explicit ClearBody(const std::optional<SegmentDecryption>& decryption);
  ClearBody(const ClearBody&) = delete;
  ClearBody& operator=(const ClearBody&) = delete;

  // Hands the clear bytes that `piece` completes to `sink`.
  void piece(std::string_view piece, const ClearSink& sink);
  // The body has ended: hands on the last clear bytes. Throws DecryptError when an encrypted
  // body is not whole blocks or its padding is bad (the key does not fit it, or it was cut).
  void end(const ClearSink& sink);

 private:
  std::unique_ptr<Aes128CbcDecryptor> decryptor_;
  std::string clear_;  // reused between pieces
};

}  // namespace vget
