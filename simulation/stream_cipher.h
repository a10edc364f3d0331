// How a scenario's list encrypts its segments: the keys the server gives, the IV of each
// segment, and AES-128-CBC with PKCS#7 padding as a site encrypts them (OpenSSL's EVP).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "simulation/scenario.h"

namespace vget::simulation {

using Block = std::array<unsigned char, 16>;

struct Cipher {
  Block key{};
  Block iv{};
};

// The 16 bytes of key<k>.bin, the same for the same seed.
Block key_of(const Scenario& scenario, std::size_t key);
// The IV a key tag names, for the tags that name one.
Block tag_iv(const Scenario& scenario, std::size_t tag);
// "0x" and 32 hex digits.
std::string iv_text(const Block& iv);
// The key and IV of entry `index` (its place in the list), or nothing when it is clear: the
// last tag at or above it is in force, its IV or else the media sequence number
// (media_sequence + index) as a 128-bit big-endian number.
std::optional<Cipher> cipher_of(const Scenario& scenario, std::size_t index);
std::string encrypt(const std::string& clear, const Cipher& cipher);

}  // namespace vget::simulation
