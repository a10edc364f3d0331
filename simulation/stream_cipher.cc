/*
 * Derives keys, IVs and encrypted segments from the scenario alone, with nothing stored, so every
 * caller gets the same bytes for the same entry. cipher_of finds the tag in force and fills a
 * Cipher from key_of and either tag_iv or the sequence number; encrypt applies it.
 */
#include "simulation/stream_cipher.h"

#include <openssl/evp.h>

#include <memory>
#include <random>
#include <stdexcept>

namespace vget::simulation {
namespace {

// The callers' salts start at different bases, so key 1 and the IV of tag 1 come from different
// generators.
Block seeded_block(std::uint64_t seed, std::uint64_t salt) {
  std::mt19937_64 rng(seed * 0x9e3779b97f4a7c15ull + salt);
  Block block;
  for (auto& b : block) b = static_cast<unsigned char>(rng() & 0xff);
  return block;
}

}  // namespace

Block key_of(const Scenario& s, std::size_t key) { return seeded_block(s.seed, 0x6b00 + key); }

Block tag_iv(const Scenario& s, std::size_t tag) { return seeded_block(s.seed, 0x1f00 + tag); }

std::string iv_text(const Block& iv) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  for (const unsigned char b : iv) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

std::optional<Cipher> cipher_of(const Scenario& s, std::size_t index) {
  std::optional<std::size_t> in_force;
  // Tags are in list order, so the last match wins: with tags at 0 and 3, entry 2 has the first
  // and entry 3 the second. An entry before any tag is clear.
  for (std::size_t t = 0; t < s.key_tags.size(); ++t) {
    if (s.key_tags[t].first_entry <= index) in_force = t;
  }
  if (!in_force || !s.key_tags[*in_force].key) return std::nullopt;
  const KeyTag& tag = s.key_tags[*in_force];
  Cipher cipher;
  cipher.key = key_of(s, *tag.key);
  if (tag.iv_in_tag) {
    cipher.iv = tag_iv(s, *in_force);
  } else {
    // Fills the last eight bytes, lowest last; the first eight stay zero. Number 300 gives 1 in
    // iv[14] and 44 in iv[15].
    std::uint64_t number = s.media_sequence + index;
    for (std::size_t i = 0; i < 8; ++i) {
      cipher.iv[15 - i] = static_cast<unsigned char>(number & 0xff);
      number >>= 8;
    }
  }
  return cipher;
}

std::string encrypt(const std::string& clear, const Cipher& cipher) {
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
  // Padding adds 1 to 16 bytes: 188 become 192, and 192 become 208.
  std::string out(clear.size() + 16, '\0');
  int n = 0;
  int last = 0;
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, cipher.key.data(),
                         cipher.iv.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), to, &n, reinterpret_cast<const unsigned char*>(clear.data()),
                        static_cast<int>(clear.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), to + n, &last) != 1) {
    throw std::runtime_error("simulation: cannot encrypt");
  }
  out.resize(static_cast<std::size_t>(n + last));
  return out;
}

}  // namespace vget::simulation
