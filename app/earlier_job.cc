#include "app/earlier_job.h"

#include "screen/say.h"
#include "store/job_record.h"
#include "store/leftovers.h"
#include "store/segment_reuse.h"
#include "store/working_tree.h"

namespace vget {

std::optional<EarlierJob> find_earlier_job_segments(const std::string& page,
                                                    const std::vector<std::string>& ts_list,
                                                    SegmentNaming naming,
                                                    const std::string& outputdir,
                                                    VideoFormat format) noexcept {
  try {
    if (ts_list.empty()) return std::nullopt;
    const std::optional<std::string> job = find_earlier_job(page, ts_list, naming, outputdir);
    if (!job) return std::nullopt;
    EarlierJob earlier{segment_dir(*job), std::vector<bool>(ts_list.size()), 0};
    // A killed run of that job may have left its segments half written there.
    remove_leftover_files(earlier.dir);
    for (std::size_t i = 0; i < ts_list.size(); ++i) {
      const std::optional<std::string> tsname = segment_file_name(naming, ts_list[i], i);
      earlier.present[i] = tsname && has_segment(earlier.dir, *tsname, format);
      if (earlier.present[i]) ++earlier.present_count;
    }
    // Nothing to take over: nothing to say about going on.
    if (earlier.present_count == 0) return std::nullopt;
    return earlier;
  } catch (...) {
    // Only memory can run out here; the job then fetches every segment itself.
    return std::nullopt;
  }
}

Message going_on_line(const EarlierJob& earlier, std::size_t total) {
  return message(TextId::going_on,
                 {outside(earlier.dir), number(earlier.present_count), number(total)});
}

void take_over_segments(const EarlierJob& earlier, const std::vector<std::string>& ts_list,
                        SegmentNaming naming, const std::string& outputdir, JobSegments& segments,
                        const std::atomic<bool>* cancel) {
  const std::string dir = segment_dir(outputdir);
  for (std::size_t i = 0; i < ts_list.size(); ++i) {
    if (cancel != nullptr && cancel->load()) break;
    if (!earlier.present[i]) continue;
    try {
      // Present only with a name.
      const std::string tsname = segment_file_name(naming, ts_list[i], i).value_or("");
      const std::uint64_t size = reuse_segment(earlier.dir, dir, tsname);
      say_on_output(message(TextId::record_value, {own(tsname)}));
      say_on_output(message(TextId::record_value, {own(tsname)}));
      DownloadResult taken;
      taken.stored = true;
      taken.bytes = size;
      segments.settle(i, std::move(taken), true);
    } catch (...) {
      // Gone meanwhile, say, or a full disk: the download tries it as usual.
    }
  }
}

}  // namespace vget
