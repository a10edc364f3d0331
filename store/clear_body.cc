/*
 * Passes body pieces straight to the sink, or through one stateful decryptor that end() must
 * finish.
 */
#include "store/clear_body.h"

namespace vget {

ClearBody::ClearBody(const std::optional<SegmentDecryption>& decryption) {
  if (decryption) {
    decryptor_ = std::make_unique<Aes128CbcDecryptor>(decryption->key, decryption->iv);
  }
}

void ClearBody::piece(std::string_view piece, const ClearSink& sink) {
  if (!decryptor_) {
    sink(piece);
    return;
  }
  clear_.clear();
  decryptor_->update(piece, clear_);
  // A short piece may complete no block, leaving nothing to hand on.
  if (!clear_.empty()) sink(clear_);
}

void ClearBody::end(const ClearSink& sink) {
  // Without decryption, piece() held nothing back.
  if (!decryptor_) return;
  clear_.clear();
  decryptor_->finish(clear_);
  if (!clear_.empty()) sink(clear_);
}

}  // namespace vget
