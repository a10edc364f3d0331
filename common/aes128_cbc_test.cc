/*
 * Checks that the decryptor gives the right clear text however a body is cut, and that it refuses
 * a bad length or bad padding with an exact message. Most tests go through decrypted(), which
 * feeds one fresh decryptor piece by piece, watches how much it holds back and finishes it once;
 * the NIST test drives the object by hand to look at the output between calls. Expected results
 * come from a published vector, from fixed bodies that both platforms can decrypt, and, outside
 * Windows, from bodies OpenSSL encrypts during the test.
 */
#include "common/aes128_cbc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <openssl/evp.h>
#endif

#include "screen/message_text.h"

namespace vget {
namespace {

// Takes lower-case digits only, since any character above '9' is measured from 'a': "2b" gives 2 *
// 16 + 11 = 43. A last digit without a partner is dropped.
std::string from_hex(std::string_view hex) {
  const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  }
  return bytes;
}

// Needs at least 32 digits, because all 16 bytes are read without a length check; digits beyond
// those are ignored.
AesBlock block_from_hex(std::string_view hex) {
  const std::string bytes = from_hex(hex);
  AesBlock block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(bytes[i]);
  return block;
}

// Hands `cipher` over in pieces whose sizes `cut` gives in turn, then finishes. On the way,
// no more than a block or two may be held back.
std::string decrypted(const AesBlock& key, const AesBlock& iv, std::string_view cipher,
                      const std::function<std::size_t()>& cut) {
  Aes128CbcDecryptor decryptor(key, iv);
  std::string clear;
  std::size_t fed = 0;
  while (fed < cipher.size()) {
    // A cut of 0 hands over an empty piece and leaves `fed` where it was, so `cut` must give
    // something above 0 sooner or later or the loop never ends. An empty body skips the loop and
    // goes straight to finish().
    const std::size_t piece = std::min(cut(), cipher.size() - fed);
    decryptor.update(cipher.substr(fed, piece), clear);
    fed += piece;
    EXPECT_EQ(clear.size() % 16, 0u);
    // At most one whole block waits as possible padding, plus 15 bytes of an incomplete one: after
    // 31 bytes nothing need be out yet, while the 32nd must release the first block. Were more
    // given out than fed, the unsigned difference would wrap to a huge number and fail here too.
    EXPECT_LT(fed - clear.size(), 32u) << "after " << fed << " bytes";
  }
  decryptor.finish(clear);
  return clear;
}

std::string decrypted_whole(const AesBlock& key, const AesBlock& iv, std::string_view cipher) {
  return decrypted(key, iv, cipher, [&] { return cipher.size(); });
}

// NIST SP 800-38A, F.2.2 (CBC-AES128.Decrypt): four blocks without padding. A fifth block, a
// whole block of padding encrypted after them, makes it a body as a segment is.
const AesBlock kNistKey = block_from_hex("2b7e151628aed2a6abf7158809cf4f3c");
const AesBlock kNistIv = block_from_hex("000102030405060708090a0b0c0d0e0f");
const std::string kNistCipher = from_hex(
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
const std::string kNistClear = from_hex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::string kPaddingAfterNist = from_hex("8cb82807230e1321d3fae00d18cc2012");

TEST(Aes128Cbc, DecryptsTheNistVector) {
  Aes128CbcDecryptor decryptor(kNistKey, kNistIv);
  std::string clear;
  decryptor.update(kNistCipher, clear);
  // The fourth block might be padding: held back until the body is known to go on.
  EXPECT_EQ(clear, kNistClear.substr(0, 48));
  // These 16 bytes show that the fourth block was not the last, so it comes out now; finish() then
  // finds a block that is all padding and adds nothing.
  decryptor.update(kPaddingAfterNist, clear);
  decryptor.finish(clear);
  EXPECT_EQ(clear, kNistClear);
}

// Made with `openssl enc -aes-128-cbc -K 000102030405060708090a0b0c0d0e0f
// -iv f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff` from clear_text(n): fixed, so that the Windows build,
// which has no OpenSSL, decrypts the same bodies.
const AesBlock kKey = block_from_hex("000102030405060708090a0b0c0d0e0f");
const AesBlock kIv = block_from_hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");

// The bytes run 7, 38, 69 and so on, modulo 256. The ciphers in kVectors were made from exactly
// this sequence, so a change to the formula means making them anew. A shorter text is the start of
// a longer one, which is why the ciphers for 16, 17 and 333 bytes begin with the same block.
std::string clear_text(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>((i * 31 + 7) & 0xff));
  return text;
}

// The cipher is longer than the clear text by 1 to 16 bytes of padding: 15 clear bytes make 16, 16
// make 32, and 333 make 336.
struct Vector {
  std::size_t clear_size;
  std::string cipher;
};
// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its size
// rather than as raw bytes.
void PrintTo(const Vector& v, std::ostream* os) { *os << v.clear_size << " clear bytes"; }

// The sizes sit on both sides of a block's edge, where the padding goes from one byte to a whole
// block. The refusal cases below cut their bodies from entry 5, the 333-byte one, so new entries
// belong after it.
const Vector kVectors[] = {
    {0, from_hex("d02a48244eccdc2379224dbc54703612")},
    {1, from_hex("c947406a027864e6988bb793ecd637c0")},
    {15, from_hex("92b2c683d1f07cda35b407d85aa83841")},
    {16, from_hex("bee5260cfbd024ff1617886a248a0bc8f9254ac6976bf18c0ba7f7995bf4139a")},
    {17, from_hex("bee5260cfbd024ff1617886a248a0bc8c92858df8f7efa2a3e4682f89fb8a651")},
    {333, from_hex("bee5260cfbd024ff1617886a248a0bc844400b805e7aa901458347d4de543b6b"
                   "60ae14fee040cb897d42cc0eee2979856809863d0ee433dba2f54853636f97b7"
                   "9859b02f827cd046549a4db6c8f194b9e937a6aeba6b13f9fd6850cdfbf845bc"
                   "b91317bb6eda2905b8ef4a60a349999e6b3c5d85bc2cbde87774e20a2ab1aec5"
                   "dfd52ac46e33fff5033b37b1a33419d598f0727ceed8f6af05c00fe572808310"
                   "3d57c74057ed35e4489eccbccd9d1b17e7572f4d71cc5ba551950e7523eb3b40"
                   "df6ef5fc74f69e18c70f5a8a2f51bf19fc916263d24a5ba4254c0f6c8bdb869d"
                   "13b9d668036f5da0dc63f74d2ecab8474d52a72b04955877fbfd26d24a7f78d6"
                   "d3a9d31d132065c5b58940b2bc2660179aef704f26f5eb7143a2c61310ab24c0"
                   "349e401d357e116eeb118b875db0d866fb8743b25c3f27748de257531beacf8d"
                   "e500b1ce38b1bd925c04cc4c6cdd5586")},
};

class Aes128CbcVector : public ::testing::TestWithParam<Vector> {};

TEST_P(Aes128CbcVector, GivesTheSameClearTextHoweverTheBodyIsCut) {
  const Vector& v = GetParam();
  const std::string expected = clear_text(v.clear_size);
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, v.cipher.size()}) {
    EXPECT_EQ(decrypted(kKey, kIv, v.cipher, [&] { return piece; }), expected)
        << "pieces of " << piece;
  }
  // Seeded with the case's own size, so a failing round comes back on the next run.
  std::mt19937 random(static_cast<std::mt19937::result_type>(v.clear_size));
  for (int round = 0; round < 20; ++round) {
    // Zero is in the range on purpose: an empty piece between others must change nothing.
    std::uniform_int_distribution<std::size_t> size(0, 40);
    EXPECT_EQ(decrypted(kKey, kIv, v.cipher, [&] { return size(random); }), expected)
        << "random cuts, round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixed, Aes128CbcVector, ::testing::ValuesIn(kVectors));

// `message` is the whole English text expected, not a part of it.
struct Refusal {
  const char* name;
  AesBlock key;
  std::string cipher;
  std::string message;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class Aes128CbcRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(Aes128CbcRefusal, ThrowsDecryptErrorWithoutTheKey) {
  const Refusal& r = GetParam();
  try {
    // The result is dropped because only the throw matters. A plain Failure is not caught below,
    // so it fails the test as an unexpected exception.
    decrypted_whole(r.key, kIv, r.cipher);
    ADD_FAILURE() << "no DecryptError";
  } catch (const DecryptError& e) {
    // Comparing the full text also proves that no key byte has slipped into it.
    EXPECT_EQ(message_text(e.said(), Language::english), r.message);
  }
}

// A wrong key shares this text with damaged padding, since both show only in the last block. That
// case passes two whole blocks, so the length check lets it through to the padding check.
const std::string kBadPadding =
    "the segment does not decrypt to valid padding (a wrong key or IV, or a damaged segment)";

// The single blocks are `openssl enc -nopad` of a chosen last clear block.
INSTANTIATE_TEST_SUITE_P(
    Cases, Aes128CbcRefusal,
    ::testing::Values(Refusal{"padding of 0 (clear ...0e00)", kKey,
                              from_hex("d57384baf65e366a5f1e248cc20293d3"), kBadPadding},
                      Refusal{"padding of 17 (clear ...0e11)", kKey,
                              from_hex("9725b557f6f52dc8570dbc6240dc8f9a"), kBadPadding},
                      Refusal{"padding bytes that differ (clear ...020303)", kKey,
                              from_hex("a2b0c847f031ffdc2fdd5239af4a059a"), kBadPadding},
                      Refusal{"a whole block of padding whose first byte differs (clear 1110...10)",
                              kKey, from_hex("3ad60931cfc32f21b0edc0e87b1db686"), kBadPadding},
                      Refusal{"a wrong key", block_from_hex("0f0e0d0c0b0a09080706050403020100"),
                              kVectors[5].cipher.substr(0, 32), kBadPadding},
                      Refusal{"an empty body", kKey, "", "the encrypted segment is empty"},
                      Refusal{"one byte", kKey, kVectors[5].cipher.substr(0, 1),
                              "the encrypted segment is 1 byte long, not whole 16-byte blocks"},
                      Refusal{"a block and a byte", kKey, kVectors[5].cipher.substr(0, 17),
                              "the encrypted segment is 17 bytes long, not whole 16-byte blocks"},
                      Refusal{
                          "a body cut a byte short", kKey, kVectors[5].cipher.substr(0, 335),
                          "the encrypted segment is 335 bytes long, not whole 16-byte blocks"}));

// The last byte alone says how much to strip: all 16 bytes are equal here, yet only 15 may go.
TEST(Aes128Cbc, PaddingOfFifteenLeavesOneByte) {
  // Clear block 0f0f...0f: fifteen bytes of padding after one clear 0x0f.
  EXPECT_EQ(decrypted_whole(kKey, kIv, from_hex("b384eca4b39915a723f582e920854459")), "\x0f");
}

#ifndef _WIN32
// Encrypted here by OpenSSL with random keys, IVs and sizes, decrypted in random pieces.
std::string encrypted(const AesBlock& key, const AesBlock& iv, std::string_view clear) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // Padding adds at most 16 bytes, so this is room enough for both calls; the true length is set
  // at the end. For 20 clear bytes, 36 are reserved and 32 are kept.
  std::string cipher(clear.size() + 16, '\0');
  int written = 0;
  int last = 0;
  const bool ok =
      EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) == 1 &&
      EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(cipher.data()), &written,
                        reinterpret_cast<const unsigned char*>(clear.data()),
                        static_cast<int>(clear.size())) == 1 &&
      EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(cipher.data()) + written,
                          &last) == 1;
  // Freed before the check, whichever step failed.
  EVP_CIPHER_CTX_free(context);
  EXPECT_TRUE(ok);
  cipher.resize(static_cast<std::size_t>(written + last));
  return cipher;
}

TEST(Aes128Cbc, RoundTripsWhatOpenSslEncrypts) {
  // A fixed seed makes each run draw the same keys, texts and cuts with a given standard library,
  // so the round number is enough to find a failure again.
  std::mt19937 random(20240611);
  // Drawn as int because the standard does not allow character types for this distribution.
  std::uniform_int_distribution<int> byte(0, 255);
  const auto block = [&] {
    AesBlock b{};
    for (auto& c : b) c = static_cast<unsigned char>(byte(random));
    return b;
  };
  for (int round = 0; round < 100; ++round) {
    const AesBlock key = block();
    const AesBlock iv = block();
    // Zero is possible, which gives a body of nothing but padding.
    std::string clear(std::uniform_int_distribution<std::size_t>(0, 600)(random), '\0');
    for (char& c : clear) c = static_cast<char>(byte(random));
    // Up to 70 bytes, so a piece may lie inside one block or span more than four.
    std::uniform_int_distribution<std::size_t> size(1, 70);
    EXPECT_EQ(decrypted(key, iv, encrypted(key, iv, clear), [&] { return size(random); }), clear)
        << "round " << round;
  }
}
#endif

}  // namespace
}  // namespace vget
