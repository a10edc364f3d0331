#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "common/aes128_cbc.h"

namespace vget {
namespace {

// EVP takes lengths as int; a larger piece is handed over in parts.
constexpr std::size_t kMostPerCall = std::size_t{1} << 20;

}  // namespace

// EVP keeps the expanded key in the context and wipes it when the context is freed; the key
// bytes themselves are copied nowhere else. With its padding on, EVP holds back the last whole
// block until the final call, so a body can be handed over in pieces of any size.
struct Aes128CbcDecryptor::State {
  EVP_CIPHER_CTX* context = nullptr;
  std::uint64_t cipher_bytes = 0;
  bool finished = false;
};

Aes128CbcDecryptor::Aes128CbcDecryptor(const AesBlock& key, const AesBlock& iv)
    : state_(std::make_unique<State>()) {
  state_->context = EVP_CIPHER_CTX_new();
  if (state_->context == nullptr ||
      EVP_DecryptInit_ex(state_->context, EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1) {
    EVP_CIPHER_CTX_free(state_->context);
    ERR_clear_error();
    throw Failure(message(TextId::decryption_not_set_up));
  }
}

Aes128CbcDecryptor::~Aes128CbcDecryptor() { EVP_CIPHER_CTX_free(state_->context); }

void Aes128CbcDecryptor::update(std::string_view cipher, std::string& clear) {
  if (state_->finished) throw std::logic_error("Aes128CbcDecryptor::update after finish");
  state_->cipher_bytes += cipher.size();
  while (!cipher.empty()) {
    const std::size_t piece = std::min(cipher.size(), kMostPerCall);
    // EVP may give out up to a block more than it takes: the block it held back before.
    const std::size_t start = clear.size();
    clear.resize(start + piece + 16);
    int written = 0;
    if (EVP_DecryptUpdate(state_->context, reinterpret_cast<unsigned char*>(clear.data() + start),
                          &written, reinterpret_cast<const unsigned char*>(cipher.data()),
                          static_cast<int>(piece)) != 1) {
      clear.resize(start);
      ERR_clear_error();
      throw Failure(message(TextId::decryption_failed));
    }
    clear.resize(start + static_cast<std::size_t>(written));
    cipher.remove_prefix(piece);
  }
}

void Aes128CbcDecryptor::finish(std::string& clear) {
  if (state_->finished) throw std::logic_error("Aes128CbcDecryptor::finish called twice");
  state_->finished = true;
  // The length is judged here rather than left to EVP, so that its failure reads as it does on
  // Windows, and names the length.
  if (state_->cipher_bytes % 16 != 0 || state_->cipher_bytes == 0) {
    throw not_whole_blocks(state_->cipher_bytes);
  }
  const std::size_t start = clear.size();
  clear.resize(start + 16);
  int written = 0;
  if (EVP_DecryptFinal_ex(state_->context, reinterpret_cast<unsigned char*>(clear.data() + start),
                          &written) != 1) {
    clear.resize(start);
    // Left on this thread's queue, the failure would be read as part of the next TLS failure
    // libcurl reports on the same thread.
    ERR_clear_error();
    throw bad_padding();
  }
  clear.resize(start + static_cast<std::size_t>(written));
}

void wipe_secret(std::string& bytes) { OPENSSL_cleanse(bytes.data(), bytes.size()); }

}  // namespace vget
