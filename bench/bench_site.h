// The video a bench job fetches from the local test site: a watch page, a master playlist
// offering 720p and a media playlist, shaped as the end-to-end tests' (testing/video_pages), so
// that every bench sets up the same site with the same figures.
#pragma once

#include <cstddef>
#include <string>

#include "testing/test_site.h"

namespace vget::bench {

// The name of a bench video's i-th segment: "hls-720p<i>.ts".
std::string segment_name(std::size_t i);

// A media playlist of `entries` segments of 4 s, each named segment_name(i) followed by
// `query` (e.g. "?t=<token>", to reach a given size), ended.
std::string media_playlist(std::size_t entries, const std::string& query = "");

struct BenchVideo {
  std::string page_path;  // "/<name>/watch"
  std::string dir;        // the playlists' and segments' directory, "/" at both ends
  std::string page;       // the watch page, titled "bench <name>"
  std::string master;     // the master playlist, offering dir + "hls-720p.m3u8"
};

// The video `name` with its playlists and segments in `dir` ("/<name>/" when empty).
BenchVideo bench_video(const testing::TestSite& site, const std::string& name,
                       const std::string& dir = "");

// Serves the video's page, master playlist and `media` as they are; returns the page's address.
std::string serve_video(testing::TestSite& site, const BenchVideo& video, std::string media);

}  // namespace vget::bench
