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

}  // namespace vget::testing
