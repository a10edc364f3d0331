#include "common/aes128_cbc.h"

namespace vget {

// An empty body is no whole number of blocks either: even an empty clear text is one block of
// padding once encrypted.
DecryptError not_whole_blocks(std::uint64_t cipher_bytes) {
  if (cipher_bytes == 0) return DecryptError("the encrypted segment is empty");
  return DecryptError("the encrypted segment is " + std::to_string(cipher_bytes) +
                      (cipher_bytes == 1 ? " byte" : " bytes") + " long, not whole 16-byte blocks");
}

// A wrong key or IV decrypts to noise, and its last block almost never ends in valid padding:
// this is also how those show.
DecryptError bad_padding() {
  return DecryptError(
      "the segment does not decrypt to valid padding (a wrong key or IV, or a damaged segment)");
}

}  // namespace vget
