// Decrypting a segment that a media playlist says is encrypted with AES-128 (CBC, PKCS#7
// padding), as its body arrives. The cipher itself is the platform's: OpenSSL's libcrypto on
// Linux (aes128_cbc_openssl.cc), CNG on Windows (aes128_cbc_windows.cc).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/message.h"

namespace vget {

inline constexpr std::size_t kAesKeyBytes = 16;
using AesBlock = std::array<unsigned char, kAesKeyBytes>;  // a key or an IV

// A segment that does not decrypt: its length is not whole blocks, or its PKCS#7 padding is bad.
class DecryptError : public Failure {
 public:
  using Failure::Failure;
};

// AES-128-CBC with PKCS#7 padding, decrypted piece by piece as a body arrives: memory stays a
// block or two whatever the body's size. The key never leaves this object (never in a message).
// One object decrypts one body: update() for each piece, then finish() once.
class Aes128CbcDecryptor {
 public:
  // Throws Failure when the platform cannot set up the cipher (no memory, say).
  Aes128CbcDecryptor(const AesBlock& key, const AesBlock& iv);
  ~Aes128CbcDecryptor();  // wipes key material (OPENSSL_cleanse / SecureZeroMemory)
  Aes128CbcDecryptor(const Aes128CbcDecryptor&) = delete;
  Aes128CbcDecryptor& operator=(const Aes128CbcDecryptor&) = delete;

  // Appends to `clear` the clear bytes that `cipher` completes (the last block is held back
  // until finish(), since it carries the padding).
  void update(std::string_view cipher, std::string& clear);
  // The body has ended: checks and strips the padding, appending the last clear bytes.
  // Throws DecryptError (message without any key byte) on a length not whole blocks or bad padding.
  void finish(std::string& clear);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The failures both platforms report alike (aes128_cbc.cc).
DecryptError not_whole_blocks(std::uint64_t cipher_bytes);
DecryptError bad_padding();

// Overwrites a secret's bytes (a key as it arrived), in a way the compiler keeps, before their
// memory is let go.
void wipe_secret(std::string& bytes);

}  // namespace vget
