#include <windows.h>

// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "common/aes128_cbc.h"

namespace vget {
namespace {

// BCryptDecrypt takes lengths as ULONG; a larger piece is handed over in parts of whole blocks.
constexpr std::size_t kMostPerCall = std::size_t{1} << 20;

}  // namespace

// CNG decrypts whole blocks only, without its padding flag (it would strip padding from every
// call's last block, not only the body's), and carries the chaining value in `chain`: each
// call leaves there the last cipher block it took. So the bytes of a block not yet complete
// wait in `pending`, and the last clear block waits in `held` until finish() strips its
// padding here.
struct Aes128CbcDecryptor::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_KEY_HANDLE key = nullptr;
  AesBlock chain{};
  AesBlock pending{};
  std::size_t pending_bytes = 0;
  AesBlock held{};
  bool holding = false;
  std::uint64_t cipher_bytes = 0;
  bool finished = false;

  // The key object CNG made (it holds the expanded key) is wiped by CNG as it is destroyed.
  ~State() {
    if (key != nullptr) BCryptDestroyKey(key);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    SecureZeroMemory(chain.data(), chain.size());
    SecureZeroMemory(pending.data(), pending.size());
    SecureZeroMemory(held.data(), held.size());
  }

  // Decrypts `size` bytes (whole blocks) to the end of `clear`, keeping the last block back.
  void decrypt_blocks(const unsigned char* cipher, std::size_t size, std::string& clear) {
    if (holding) clear.append(reinterpret_cast<const char*>(held.data()), held.size());
    holding = false;
    const std::size_t start = clear.size();
    clear.resize(start + size);
    auto* out = reinterpret_cast<unsigned char*>(clear.data() + start);
    for (std::size_t done = 0; done < size;) {
      const auto piece = static_cast<ULONG>(std::min(size - done, kMostPerCall));
      ULONG written = 0;
      if (!BCRYPT_SUCCESS(BCryptDecrypt(key, const_cast<unsigned char*>(cipher + done), piece,
                                        nullptr, chain.data(), static_cast<ULONG>(chain.size()),
                                        out + done, piece, &written, 0)) ||
          written != piece) {
        clear.resize(start);
        throw Failure(message(TextId::decryption_failed));
      }
      done += piece;
    }
    std::memcpy(held.data(), clear.data() + clear.size() - held.size(), held.size());
    clear.resize(clear.size() - held.size());
    holding = true;
  }
};

Aes128CbcDecryptor::Aes128CbcDecryptor(const AesBlock& key, const AesBlock& iv)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.chain = iv;
  if (!BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(&s.algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(
          BCryptSetProperty(s.algorithm, BCRYPT_CHAINING_MODE,
                            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                            sizeof(BCRYPT_CHAIN_MODE_CBC), 0)) ||
      !BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(s.algorithm, &s.key, nullptr, 0,
                                                 const_cast<unsigned char*>(key.data()),
                                                 static_cast<ULONG>(key.size()), 0))) {
    throw Failure(message(TextId::decryption_not_set_up));
  }
}

Aes128CbcDecryptor::~Aes128CbcDecryptor() = default;

void Aes128CbcDecryptor::update(std::string_view cipher, std::string& clear) {
  State& s = *state_;
  if (s.finished) throw std::logic_error("Aes128CbcDecryptor::update after finish");
  s.cipher_bytes += cipher.size();
  const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
  std::size_t left = cipher.size();
  if (s.pending_bytes > 0) {
    const std::size_t take = std::min(left, s.pending.size() - s.pending_bytes);
    std::memcpy(s.pending.data() + s.pending_bytes, in, take);
    s.pending_bytes += take;
    in += take;
    left -= take;
    if (s.pending_bytes < s.pending.size()) return;
    s.decrypt_blocks(s.pending.data(), s.pending.size(), clear);
    s.pending_bytes = 0;
  }
  const std::size_t whole = left / 16 * 16;
  if (whole > 0) s.decrypt_blocks(in, whole, clear);
  std::memcpy(s.pending.data(), in + whole, left - whole);
  s.pending_bytes = left - whole;
}

void Aes128CbcDecryptor::finish(std::string& clear) {
  State& s = *state_;
  if (s.finished) throw std::logic_error("Aes128CbcDecryptor::finish called twice");
  s.finished = true;
  if (s.cipher_bytes % 16 != 0 || !s.holding) throw not_whole_blocks(s.cipher_bytes);
  // PKCS#7: the last byte n (1 to 16) says how many bytes are padding, and each of them is n.
  const unsigned char n = s.held.back();
  if (n == 0 || n > s.held.size()) throw bad_padding();
  const std::size_t kept = s.held.size() - n;
  if (!std::all_of(s.held.begin() + static_cast<std::ptrdiff_t>(kept), s.held.end(),
                   [n](unsigned char byte) { return byte == n; })) {
    throw bad_padding();
  }
  clear.append(reinterpret_cast<const char*>(s.held.data()), kept);
}

void wipe_secret(std::string& bytes) { SecureZeroMemory(bytes.data(), bytes.size()); }

}  // namespace vget
