/*
 * Runs ffmpeg and ffprobe as child processes to make small clips and pictures and to read back
 * what a media file holds. Each call goes through run_tool, which gives the exit status and the
 * merged output. make_clip then follows the playlist ffmpeg wrote to collect the segments' bytes,
 * and counts the frames with probed_frames. The two makers throw when the tool fails, while the
 * probing functions put a failed exit status into the text they return, so a test comparing
 * strings shows it.
 */
#include "testing/real_video.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "testing/processes.h"
#include "testing/program_run.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs a tool to its end; a tool that hangs is stopped after a minute (a clip takes a second).
ToolRun run_tool(const std::vector<std::string>& args) {
  // The output file lives in this directory, which goes away on return; the result is built from
  // read_file before that happens.
  TempDir dir;
  const std::string output = dir.path + "/output";
  const pid_t pid = spawn_process(args, output);
  const auto status = wait_for_exit(pid, std::chrono::minutes(1));
  // The child is stopped before the throw, since the directory it writes into is removed as the
  // exception leaves.
  if (!status) {
    stop_process(pid);
    throw std::runtime_error(args[0] + " did not end within a minute");
  }
  return {*status, read_file(output)};
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

// Gives a bare value only when ffprobe exits with 0 and its non-empty lines all agree: "60", ""
// and "60" give "60". Lines "60" and "50" give both lines followed by " (status 0)", which matches
// no expected value.
std::string probed(const std::string& file, std::vector<std::string> entries) {
  std::vector<std::string> args = {"ffprobe", "-v", "error"};
  args.insert(args.end(), entries.begin(), entries.end());
  args.insert(args.end(), {"-of", "csv=p=0", file});
  const ToolRun run = run_tool(args);
  // A transport stream's video stream is listed twice, under its program and on its own; the
  // csv writer puts empty lines between sections.
  std::vector<std::string> values;
  for (const std::string& line : split_lines(run.output)) {
    if (!line.empty()) values.push_back(line);
  }
  if (run.status == 0 && !values.empty() &&
      std::all_of(values.begin(), values.end(), [&](const auto& v) { return v == values[0]; })) {
    return values[0];
  }
  return trimmed(run.output) + " (status " + std::to_string(run.status) + ")";
}

// Takes PATH apart at its colons and looks for a regular file in each directory. Empty entries are
// skipped, and the error_code overload makes a directory that cannot be read count as a miss
// instead of throwing.
bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    std::error_code error;
    if (!dir.empty() && fs::is_regular_file(fs::path(dir) / name, error)) return true;
    // The last entry has no colon, and npos + 1 wraps to 0, so without this case the same entry
    // would be looked at forever.
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

}  // namespace

bool have_ffmpeg() { return on_path("ffmpeg") && on_path("ffprobe"); }

Clip make_clip(const std::string& dir, const std::string& source, int seconds,
               SegmentFormat format) {
  const bool fmp4 = format == SegmentFormat::kFmp4;
  const std::string playlist = dir + "/" + source + (fmp4 ? "-fmp4" : "-ts") + ".m3u8";
  // The 5 characters cut off are ".m3u8": "d/testsrc-ts.m3u8" gives "d/testsrc-ts-%d.ts", where
  // ffmpeg puts the segment's number for %d.
  const std::string segment_pattern =
      playlist.substr(0, playlist.size() - 5) + (fmp4 ? "-%d.m4s" : "-%d.ts");
  std::vector<std::string> args = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
  args.insert(args.end(), {"-f", "lavfi", "-i", source + "=size=160x120:rate=10"});
  args.insert(args.end(), {"-t", std::to_string(seconds)});
  // A key frame every second, so that every segment starts with one, as a packager cuts them.
  args.insert(args.end(), {"-c:v", "libx264", "-g", "10", "-pix_fmt", "yuv420p"});
  // A list size of 0 keeps every segment in the playlist; by default ffmpeg lists only the last
  // few, and the loop below would miss the start of a longer clip.
  args.insert(args.end(), {"-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
                           "-hls_segment_filename", segment_pattern});
  if (fmp4) {
    // The init section's name is taken relative to the playlist's directory.
    args.insert(args.end(), {"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename",
                             fs::path(playlist).stem().string() + "-init.mp4"});
  }
  args.push_back(playlist);
  const ToolRun made = run_tool(args);
  if (made.status != 0) throw std::runtime_error("ffmpeg could not make the clip: " + made.output);

  Clip clip;
  for (const std::string& line : split_lines(read_file(playlist))) {
    if (line.empty()) continue;
    if (line[0] != '#') {
      clip.segments.push_back(read_file(dir + "/" + line));
    } else if (line.rfind("#EXT-X-MAP:URI=\"", 0) == 0) {
      // 16 is the length of the prefix matched above, and 17 adds the closing quote, which must
      // end the line: a 22-character line naming "a.mp4" gives substr(16, 5).
      const std::string name = line.substr(16, line.size() - 17);
      clip.init = read_file(dir + "/" + name);
    }
  }
  if (clip.segments.empty() || (fmp4 && clip.init.empty())) {
    throw std::runtime_error("ffmpeg's playlist names no segments: " + read_file(playlist));
  }
  // Counted by reading the clip through ffmpeg's own HLS reader, not through any join.
  const std::string frames = probed_frames(playlist);
  try {
    // An error text from probed_frames that does not begin with a number makes stoi throw; the new
    // exception carries ffprobe's own words.
    clip.frames = std::stoi(frames);
  } catch (const std::exception&) {
    throw std::runtime_error("ffprobe could not count the clip's frames: " + frames);
  }
  return clip;
}

std::string make_png(const std::string& dir, const std::string& source) {
  const std::string file = dir + "/" + source + ".png";
  const ToolRun made = run_tool({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                 source + "=size=32x32", "-frames:v", "1", file});
  if (made.status != 0) {
    throw std::runtime_error("ffmpeg could not make the picture: " + made.output);
  }
  return read_file(file);
}

// With -count_frames ffprobe decodes the stream and counts, so the number does not rest on what
// the container's header claims.
std::string probed_frames(const std::string& file) {
  return probed(
      file, {"-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames"});
}

std::string probed_format(const std::string& file) {
  return probed(file, {"-show_entries", "format=format_name"});
}

std::string decode_errors(const std::string& file) {
  // The null output decodes everything and writes no file. Both output and status are looked at,
  // because ffmpeg can report decoding errors and still exit with 0.
  const ToolRun run =
      run_tool({"ffmpeg", "-v", "error", "-nostdin", "-i", file, "-f", "null", "-"});
  return run.output + (run.status == 0 ? "" : "(status " + std::to_string(run.status) + ")");
}

}  // namespace vget::testing
