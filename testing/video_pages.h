// What the end-to-end tests serve and expect: a watch page and a master playlist of the shape
// the program reads, segment bodies, and the program's prompt.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vget::testing {

// The prompt the program prints before reading an address.
inline constexpr char kPrompt[] = "请输入页面URL:";

// A watch page naming `master_url` in the player call, with `title` as the page's title.
std::string watch_page(const std::string& master_url, const std::string& title);

// A master playlist offering one variant, 720p, at "hls-720p.m3u8".
std::string master_playlist_720p();

// The parts one after the other: what a job's output holds for these segment bodies.
std::string joined(const std::vector<std::string>& parts);

// `n` bytes of any value, the same for the same seed, but for the TS sync byte 0x47 at every
// 188th: with `n` a multiple of 188, TS packets the program stores as a segment.
std::string random_bytes(std::size_t n, unsigned seed);

// The size of one TS packet: a segment the program stores is a whole number of them.
inline constexpr std::size_t kTsPacket = 188;

// `packets` TS packets of random bytes (random_bytes of that many packets' size).
std::string ts_body(std::size_t packets, unsigned seed);

// Whole TS packets whose payloads, after each 4-byte header, carry `text` and then 0xff to
// the packet's end: video to the program, yet `text` is still there to find in a file.
std::string ts_text(const std::string& text);

}  // namespace vget::testing
