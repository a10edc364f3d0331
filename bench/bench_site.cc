/*
 * Composes the texts of a bench video and registers them on the test site. bench_video only builds
 * strings; nothing is reachable until serve_video is called, and that leaves the segments to the
 * caller, under video.dir + segment_name(i).
 */
#include "bench/bench_site.h"

#include "testing/video_pages.h"

namespace vget::bench {

std::string segment_name(std::size_t i) { return "hls-720p" + std::to_string(i) + ".ts"; }

std::string media_playlist(std::size_t entries, const std::string& query) {
  std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n";
  // Without the query an entry takes 25 characters plus the digits of i, so 32 suffices up to
  // seven digits and the appends don't reallocate.
  media.reserve(media.size() + entries * (query.size() + 32));
  for (std::size_t i = 0; i < entries; ++i) {
    media += "#EXTINF:4.0,\n" + segment_name(i) + query + "\n";
  }
  return media + "#EXT-X-ENDLIST\n";
}

BenchVideo bench_video(const testing::TestSite& site, const std::string& name,
                       const std::string& dir) {
  BenchVideo video;
  video.page_path = "/" + name + "/watch";
  video.dir = dir.empty() ? "/" + name + "/" : dir;
  video.page = testing::watch_page(site.url(video.dir + "master.m3u8"), "bench " + name);
  video.master = testing::master_playlist_720p();
  return video;
}

std::string serve_video(testing::TestSite& site, const BenchVideo& video, std::string media) {
  site.serve_body(video.page_path, video.page);
  site.serve_body(video.dir + "master.m3u8", video.master);
  site.serve_body(video.dir + "hls-720p.m3u8", std::move(media));
  return site.url(video.page_path);
}

}  // namespace vget::bench
