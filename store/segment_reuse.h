// Taking over a segment an earlier job of the same video stored, instead of fetching it again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "store/video_check.h"

namespace vget {

// Makes `link` a second name of the file `existing`; sets `error` when it cannot.
using LinkFunction = void (*)(const std::filesystem::path& existing,
                              const std::filesystem::path& link, std::error_code& error);

// std::filesystem::create_hard_link.
void hard_link(const std::filesystem::path& existing, const std::filesystem::path& link,
               std::error_code& error);

// Whether `from_dir` (ending in "/") holds a regular file named `tsname` that is video of
// `format` from its first byte to its last (SegmentVideoCheck without a prefix): a whole
// segment, since segments get their final name only once complete. An older version of the
// program stored empty answers, pages, error documents and ciphertext; those are fetched again.
bool has_segment(const std::string& from_dir, const std::string& tsname, VideoFormat format);

// Puts the segment `tsname` of `from_dir` (a non-empty regular file, which has_segment has
// found to be video) into `to_dir` (both ending in "/") under the same
// name: a hard link where the file system allows one (no bytes copied, the earlier file
// unchanged), else a copy written under a temporary name (claimed while written) and renamed
// into place, like a download. Returns the segment's size. Throws a Failure when
// neither works, leaving no temporary file behind. `link` is replaceable for tests.
std::uint64_t reuse_segment(const std::string& from_dir, const std::string& to_dir,
                            const std::string& tsname, LinkFunction link = hard_link);

}  // namespace vget
