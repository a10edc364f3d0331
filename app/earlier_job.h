// Going on where an earlier job of the same video stopped: the segments it stored are taken
// over into the new job's directory instead of being fetched again.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/job_segments.h"
#include "common/message.h"
#include "store/segment_naming.h"
#include "store/video_check.h"

namespace vget {

struct EarlierJob {
  std::string dir;            // its segment directory, "m3u8/<job>/"
  std::vector<bool> present;  // per entry: whether that directory holds the segment
  std::size_t present_count = 0;
};

// The newest earlier job whose record is of the same page address and video as `ts_list`, its
// files named by `naming` (see find_earlier_job), and which of the segments it holds; nothing when
// there is none, when it holds none of them (its directory gone, say) or when there are no entries.
// Its directory is cleared of temporary files nobody claims, as "mp4/" is. A file there counts
// only when it is video of `format` (see has_segment). Never throws.
std::optional<EarlierJob> find_earlier_job_segments(const std::string& page,
                                                    const std::vector<std::string>& ts_list,
                                                    SegmentNaming naming,
                                                    const std::string& outputdir,
                                                    VideoFormat format) noexcept;

// The line saying where the job goes on from: "going on from m3u8/1765812345/: 640/812 segments
// already there".
Message going_on_line(const EarlierJob& earlier, std::size_t total);

// Puts each segment the earlier job holds into the job's directory (link or copy), printing
// its name twice as a download does, and settles it in `segments` as stored and taken over.
// Stops between segments once *cancel turns true. A segment that could not be taken over is
// left unsettled, to be downloaded.
void take_over_segments(const EarlierJob& earlier, const std::vector<std::string>& ts_list,
                        SegmentNaming naming, const std::string& outputdir, JobSegments& segments,
                        const std::atomic<bool>* cancel);

}  // namespace vget
