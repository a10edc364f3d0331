/*
 * Builds small seeded videos and decides where, if anywhere, a body reads as TS. The video
 * functions seed their own generator from the scenario and a text, while disguise draws from the
 * caller's and so moves it on. ts_start takes the earliest offset first_lined_up accepts and has
 * packets_from check it to the body's end; never_ts repeats that until no start is left.
 */
#include "simulation/video_bytes.h"

#include <algorithm>
#include <cstdint>

namespace vget::simulation {
namespace {

constexpr char kSync = 0x47;


std::string big_endian32(std::uint32_t n) {
  std::string out(4, '\0');
  for (int i = 3; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<char>(n & 0xff);
    n >>= 8;
  }
  return out;
}

// The length counts its own four bytes and the type's four, so a payload of 100 gives 108. `type`
// must be four characters.
std::string box(const std::string& type, const std::string& payload) {
  return big_endian32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}

std::string seeded(std::mt19937_64& rng, std::size_t n) {
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xff);
  return out;
}

// The sync byte lines up with packets ending at the body's end from `start` on.
bool packets_from(const std::string& bytes, std::size_t start) {
  // `start` must not lie beyond the end, or the unsigned subtraction wraps.
  if ((bytes.size() - start) % kTsPacketBytes != 0) return false;
  for (std::size_t at = start; at < bytes.size(); at += kTsPacketBytes) {
    if (bytes[at] != kSync) return false;
  }
  return true;
}

std::optional<std::size_t> first_lined_up(const std::string& bytes) {
  for (std::size_t start = 0; start < bytes.size() && start <= kMaxDisguiseBytes; ++start) {
    // Near the end fewer packets are asked for: a body of 400 bytes is tested on two. Less than
    // one whole packet never matches.
    const std::size_t packets = std::min((bytes.size() - start) / kTsPacketBytes, kLinedUpPackets);
    bool lined_up = packets > 0;
    for (std::size_t k = 0; k < packets && lined_up; ++k) {
      lined_up = bytes[start + k * kTsPacketBytes] == kSync;
    }
    if (lined_up) return start;
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t text_hash(std::uint64_t seed, const std::string& text) {
  std::uint64_t h = 1469598103934665603ull ^ seed;
  for (const char c : text) {
    // The cast gives the same value whether char is signed or not.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::string segment_video(const Scenario& s, const std::string& entry) {
  std::mt19937_64 rng(text_hash(s.seed, entry));
  if (s.init_section) {
    const std::string sequence = big_endian32(static_cast<std::uint32_t>(rng() & 0xffff));
    return box("styp", "msdh" + big_endian32(0) + "msdhmsix") +
           box("moof", box("mfhd", big_endian32(0) + sequence)) +
           box("mdat", seeded(rng, 100 + rng() % 400));
  }
  const std::size_t packets = 4 + rng() % 5;
  std::string body;
  for (std::size_t p = 0; p < packets; ++p) body += kSync + seeded(rng, kTsPacketBytes - 1);
  return body;
}

std::string init_section_video(const Scenario& s) {
  std::mt19937_64 rng(text_hash(s.seed, "init"));
  return box("ftyp", "iso6" + big_endian32(0) + "iso6mp41") +
         box("moov", box("mvhd", seeded(rng, 100)) + box("trak", seeded(rng, 60)));
}

std::string disguise(std::mt19937_64& rng) {
  static const char* const kHeaders[] = {
      "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR",
      "\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01",
      "GIF89a\x10\x00\x10\x00",
  };
  // The lengths are given because the headers hold zero bytes, at which a plain C string would
  // end.
  static const std::size_t kHeaderBytes[] = {16, 12, 10};
  const std::size_t which = rng() % 3;
  std::string prefix(kHeaders[which], kHeaderBytes[which]);
  std::size_t size = rng() % 2 == 0 ? prefix.size() + rng() % 64
                                    : prefix.size() + rng() % (kMaxDisguiseBytes - prefix.size());
  // The sync byte is the letter G, which the PNG and GIF headers contain. GIF has it at 0, so a
  // size of 188 would line up with the packets and is cut to 187. The filler below leaves the byte
  // out, so only the header needs this test.
  const auto lines_up = [&](std::size_t n) {
    for (std::size_t q = 0; q < prefix.size() && q < n; ++q) {
      if (prefix[q] == kSync && (n - q) % kTsPacketBytes == 0) return true;
    }
    return false;
  };
  while (lines_up(size)) --size;
  while (prefix.size() < size) {
    const char c = static_cast<char>(rng() & 0xff);
    if (c != kSync) prefix += c;
  }
  return prefix;
}

std::optional<std::size_t> ts_start(const std::string& bytes) {
  const std::optional<std::size_t> start = first_lined_up(bytes);
  // Only the earliest candidate counts: when its packets do not reach the end, no later offset is
  // tried.
  if (!start || !packets_from(bytes, *start)) return std::nullopt;
  return start;
}

std::string never_ts(std::string bytes) {
  // Each change leaves a later start, if any: bounded by the body's length.
  while (const std::optional<std::size_t> start = ts_start(bytes)) bytes[*start] = kSync - 1;
  return bytes;
}

}  // namespace vget::simulation
