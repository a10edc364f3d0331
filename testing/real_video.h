// Real video for the end-to-end tests, made and read with Debian's ffmpeg and ffprobe: a short
// clip cut into HLS segments as a streaming server would serve it, and what a player finds in a
// file the program wrote.
#pragma once

#include <string>
#include <vector>

namespace vget::testing {

enum class SegmentFormat { kTs, kFmp4 };

struct Clip {
  std::string init;                   // the fMP4 init section; empty for TS
  std::vector<std::string> segments;  // each segment's bytes, in playing order
  int frames = 0;                     // the clip's video frames, as ffprobe counts them
};

// Whether ffmpeg and ffprobe are on PATH.
bool have_ffmpeg();

// `seconds` seconds of ffmpeg's generated picture `source` ("testsrc", "smptebars"), 160x120
// at 10 frames a second, H.264 with a key frame every second, cut into 1 s segments. Made in
// `dir`; throws with ffmpeg's words when it fails.
Clip make_clip(const std::string& dir, const std::string& source, int seconds,
               SegmentFormat format);

// One picture of `source` as a whole PNG file's bytes, made in `dir`.
std::string make_png(const std::string& dir, const std::string& source);

// What ffprobe says of a file: its first video stream's decoded frame count ("60"), and its
// format name ("mpegts", "mov,mp4,m4a,3gp,3g2,mj2"); its error lines when it finds none.
std::string probed_frames(const std::string& file);
std::string probed_format(const std::string& file);

// What ffmpeg reports at level "error" while decoding the whole file, with its exit status
// when that is not 0: empty when every frame decodes cleanly.
std::string decode_errors(const std::string& file);

}  // namespace vget::testing
