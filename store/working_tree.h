// Where a job's files live, relative to the current working directory, and the one way
// directories are made there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vget {

// One subdirectory per job holding its segment files.
inline constexpr char kSegmentRoot[] = "m3u8/";
// The joined output files.
inline constexpr char kOutputRoot[] = "mp4/";

// "m3u8/" + outputdir + "/".
std::string segment_dir(const std::string& outputdir);

// Our paths are UTF-8 text (titles can be any language); this keeps them so on every platform.
std::filesystem::path fs_path(const std::string& utf8);
std::string utf8_name(const std::filesystem::path& path);

// The names of the entries in `dir`, as UTF-8, in the order the system lists them. `error` is
// set when the listing fails (the names read until then are returned).
std::vector<std::string> list_names(const std::string& dir, std::error_code& error);

// Creates the directory (not its parents) if it is absent. Succeeds when it exists already,
// also when another thread created it a moment ago; throws a Failure naming the path
// when it cannot be made.
void ensure_directory(const std::string& path);

// A file name for work in progress that no other writer (of this or another process) shares
// and nobody takes for a finished file: "." + stem + "." + a per-process tag + "-" + a counter
// + ".part". The merge never takes it for a segment: it does not end in a number plus three
// characters.
std::string temporary_name(const std::string& stem);

// Whether `name` has the shape temporary_name gives: work in progress of this program (or of
// another run of it), never a finished file.
bool is_temporary_name(std::string_view name);

// The part of such a name that no other shares, "<tag>-<counter>"; no value for any other name.
std::optional<std::string_view> temporary_unique_part(std::string_view name);

// Removes a file if it is there, reporting nothing: for clearing up after a failure. Tries again
// for about 2 s while another program holds the file (see held_files.h).
void remove_quietly(const std::string& path) noexcept;

}  // namespace vget
