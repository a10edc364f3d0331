// The simulation's own bytes are what they claim to be, so that a seed that fails is the
// program's fault: whole segments are video from their first byte, a disguise moves their start
// to its own end and nowhere else, and the answers that are no video cannot be read as video.
#include "simulation/video_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "simulation/not_video.h"
#include "simulation/stream_cipher.h"

namespace vget::simulation {
namespace {

Scenario scenario(std::uint64_t seed, bool fmp4) {
  Scenario s;
  s.seed = seed;
  s.init_section = fmp4;
  s.entries = {"hls-720p0.ts"};
  return s;
}

TEST(SimulationBytes, SegmentsAreTsFromTheirFirstByteAndADisguiseEndsWhereTheVideoStarts) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    const std::string video = segment_video(scenario(seed, false), "hls-720p0.ts");
    ASSERT_EQ(ts_start(video), std::optional<std::size_t>(0)) << seed;
    ASSERT_GE(video.size(), 4 * kTsPacketBytes) << "enough packets to line up behind anything";
    std::mt19937_64 rng(seed);
    const std::string prefix = disguise(rng);
    ASSERT_LE(prefix.size(), kMaxDisguiseBytes);
    EXPECT_EQ(ts_start(prefix + video), std::optional<std::size_t>(prefix.size())) << seed;
  }
}

TEST(SimulationBytes, AnswersThatAreNoVideoDoNotReadAsVideo) {
  for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
    std::mt19937_64 rng(seed);
    const std::string video = segment_video(scenario(seed, false), "hls-720p0.ts");
    const testing::Reply reply = not_video_answer(rng, video, false, std::nullopt);
    // A part (206) may be whole packets: its status is what tells it.
    if (reply.status == 206) continue;
    EXPECT_FALSE(ts_start(reply.body)) << seed << ": " << reply.body.substr(0, 40);
  }
}

TEST(SimulationBytes, SegmentsAreEncryptedAsAes128CbcWithPadding) {
  // The first block of the AES-128-CBC example vector, and a whole block of padding after it.
  Cipher cipher;
  const unsigned char key[] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                               0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  std::copy(std::begin(key), std::end(key), cipher.key.begin());
  for (unsigned char i = 0; i < 16; ++i) cipher.iv[i] = i;
  const std::string clear = "\x6b\xc1\xbe\xe2\x2e\x40\x9f\x96\xe9\x3d\x7e\x11\x73\x93\x17\x2a";
  const std::string sent = encrypt(clear, cipher);
  ASSERT_EQ(sent.size(), 32u);
  EXPECT_EQ(sent.substr(0, 16),
            std::string("\x76\x49\xab\xac\x81\x19\xb2\x46\xce\xe9\x8e\x9b\x12\xe9\x19\x7d"));
}

TEST(SimulationBytes, EachEntryHasTheKeyAndIvOfTheTagAboveIt) {
  Scenario s = scenario(5, false);
  s.entries = {"a.ts", "b.ts", "c.ts", "d.ts"};
  s.media_sequence = 0x1ff;
  s.keys = 2;
  s.key_tags = {{1, 0, false}, {2, std::nullopt, false}, {3, 1, true}};
  EXPECT_FALSE(cipher_of(s, 0)) << "clear above the first tag";
  ASSERT_TRUE(cipher_of(s, 1));
  EXPECT_EQ(cipher_of(s, 1)->key, key_of(s, 0));
  Block sequence{};
  sequence[14] = 0x02;  // 0x1ff + 1
  EXPECT_EQ(cipher_of(s, 1)->iv, sequence);
  EXPECT_FALSE(cipher_of(s, 2)) << "METHOD=NONE";
  ASSERT_TRUE(cipher_of(s, 3));
  EXPECT_EQ(cipher_of(s, 3)->key, key_of(s, 1));
  EXPECT_EQ(cipher_of(s, 3)->iv, tag_iv(s, 2));
  EXPECT_EQ(iv_text(tag_iv(s, 2)).size(), 34u);
}

}  // namespace
}  // namespace vget::simulation
