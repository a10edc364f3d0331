#include "testing/video_pages.h"

#include <random>

namespace vget::testing {

std::string watch_page(const std::string& master_url, const std::string& title) {
  return "<html><script>html5player.setVideoHLS('" + master_url +
         "');</script>\n<h2 class=\"page-title\">" + title +
         "<span class=\"duration\">3 min</span></h2></html>\n";
}

std::string master_playlist_720p() {
  return "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=2,NAME=\"720p\"\nhls-720p.m3u8\n";
}

std::string joined(const std::vector<std::string>& parts) {
  std::string s;
  for (const auto& p : parts) s += p;
  return s;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xff);
  // Shaped as TS packets, as the program stores no segment that is not video.
  for (std::size_t at = 0; at < n; at += 188) s[at] = '\x47';
  return s;
}

std::string ts_body(std::size_t packets, unsigned seed) {
  return random_bytes(packets * kTsPacket, seed);
}

std::string ts_text(const std::string& text) {
  constexpr std::size_t kPayload = kTsPacket - 4;
  std::string s;
  std::size_t at = 0;
  unsigned counter = 0;
  do {
    // Sync byte, PID 0x100, payload only, the continuity counter as a stream's goes.
    s.append("\x47\x01\x00", 3);
    s += static_cast<char>(0x10 | (counter++ & 0x0f));
    const std::string part = text.substr(at, kPayload);
    s += part;
    s.append(kPayload - part.size(), '\xff');
    at += part.size();
  } while (at < text.size());
  return s;
}

}  // namespace vget::testing
