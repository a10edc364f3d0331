#include "common/aes128_cbc.h"

namespace vget {

// An empty body is no whole number of blocks either: even an empty clear text is one block of
// padding once encrypted.
DecryptError not_whole_blocks(std::uint64_t cipher_bytes) {
  if (cipher_bytes == 0) return DecryptError(message(TextId::encrypted_segment_empty));
  return DecryptError(message(cipher_bytes == 1 ? TextId::encrypted_segment_one_byte
                                                : TextId::encrypted_segment_not_whole_blocks,
                              {number(cipher_bytes)}));
}

// A wrong key or IV decrypts to noise, and its last block almost never ends in valid padding:
// this is also how those show.
DecryptError bad_padding() { return DecryptError(message(TextId::decrypted_padding_bad)); }

}  // namespace vget
