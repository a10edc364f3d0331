#include "app/job.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "app/busy_patience.h"
#include "app/clean_title.h"
#include "app/earlier_job.h"
#include "app/input_line.h"
#include "app/interrupt_state.h"
#include "app/job_name.h"
#include "app/job_segments.h"
#include "app/platform.h"
#include "app/stream_media.h"
#include "app/worker_pool.h"
#include "common/system_proxy.h"
#include "resolve/address_text.h"
#include "resolve/get_true_url.h"
#include "resolve/get_ts.h"
#include "resolve/stream_keys.h"
#include "screen/download_status.h"
#include "screen/missing_segments.h"
#include "screen/progress_bar.h"
#include "screen/progress_text.h"
#include "screen/say.h"
#include "screen/window_progress.h"
#include "store/b_hebin.h"
#include "store/busy_pause.h"
#include "store/download.h"
#include "store/job_record.h"
#include "store/leftovers.h"
#include "store/output_place.h"
#include "store/segment_naming.h"
#include "store/working_tree.h"

namespace vget {
namespace {

constexpr std::size_t kMaxWorkers = 5;

void report_missing(const std::vector<std::string>& ts_list, const JobSegments& segments) {
  for (const Message& line :
       missing_segment_lines(ts_list.size(), segments.missing_count(), segments.missing(ts_list))) {
    say(line);
  }
}

std::uint64_t file_size_or_zero(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fs_path(path), error);
  return error ? 0 : size;
}

// Removes the directory only if it holds nothing; reports nothing.
void remove_if_empty(const std::string& dir) {
  std::error_code ignored;
  if (std::filesystem::is_empty(fs_path(dir), ignored))
    std::filesystem::remove(fs_path(dir), ignored);
}

// The record only lets a later job go on from this one: a job that cannot write it (a full
// disk will show with the segments too) still fetches its segments.
void try_write_record(const std::string& outputdir, const std::string& page,
                      const std::vector<std::string>& ts_list, SegmentNaming naming) {
  try {
    write_job_record(outputdir, page, ts_list, naming);
  } catch (...) {
  }
}

}  // namespace

JobEnd run_job(const std::string& page_url, const FetchOptions& options, const JobTiming& timing) {
  const ConsoleSelectionPaused no_selection_while_the_job_runs;
  // The summary's wall time covers the whole job, from the accepted address to the merge's end.
  const auto started = std::chrono::steady_clock::now();
  // Merges that a killed run left half done would otherwise stay, as large as the video.
  remove_leftover_files(kOutputRoot);
  // And records of killed runs, which are written beside the segment directories.
  remove_leftover_files(kSegmentRoot);
  // The platform's proxy settings, read once for every request of this job.
  const SystemProxy proxy = read_system_proxy();
  FetchOptions fetch = options;
  fetch.proxy = &proxy;
  ResolvedStream stream = getTrueUrl(page_url, fetch, [](const std::string& master_address) {
    say_on_output(message(TextId::record_value, {outside_whole(master_address)}));
  });
  const std::string segment_base = through_last_slash(stream.url);
  say_on_output(message(TextId::record_value, {outside_whole(segment_base)}));
  const std::vector<std::string> ts_list = get_ts(stream.url, stream.content);
  // A stream this program cannot store as clear video is refused here, before anything is
  // fetched for its segments or written.
  StreamKeys tags = read_stream_keys(stream.playlist_address, stream.content);
  // The playlist's text is not read again, and it may be as large as the list.
  std::string().swap(stream.content);
  const StreamMedia media = fetch_stream_media(std::move(tags), fetch);
  // A piece at a time: the list's text is as long as the list.
  say_list_on_output(ts_list);

  // One naming for the whole job: the downloads, the record and the merge agree on every file.
  const SegmentNaming naming = media.format == VideoFormat::fmp4
                                   ? SegmentNaming::fragments_by_position
                                   : choose_segment_naming(ts_list);

  const std::string outputdir = make_outputdir();
  say_on_output(message(TextId::record_value, {own(outputdir)}));
  // Said once, when the job names its files by their place in the list rather than by the
  // numbers in the addresses.
  if (naming == SegmentNaming::by_position) say(message(TextId::by_position));
  const std::string title = clean_title(stream.title);
  const std::optional<EarlierJob> earlier =
      find_earlier_job_segments(page_url, ts_list, naming, outputdir, media.format);
  if (earlier) say(going_on_line(*earlier, ts_list.size()));

  // Each task settles only its own segment; the outcomes are read once the pool has ended.
  JobSegments segments(ts_list.size());
  FetchOptions segment_fetch = fetch;
  segment_fetch.cancel = &interrupt_requested();
  segment_fetch.received_bytes = segments.received_bytes();
  // A busy server's pause holds every worker's next request.
  BusyPause busy_pause(timing.busy_patience, timing.clock);
  std::atomic<bool> disguise_said{false};
  const SegmentNamed say_segment_name = [](const std::string& tsname) {
    say_on_output(message(TextId::record_value, {outside_whole(tsname)}));
  };
  auto fetch_segment = [&](std::size_t i) {
    DownloadResult result =
        download(ts_list[i], segment_file_name(naming, ts_list[i], i), outputdir, segment_fetch,
                 &busy_pause, media.content_of(i), say_segment_name);
    if (result.dropped_prefix_bytes != 0 && !disguise_said.exchange(true)) {
      say(message(TextId::disguise_dropped, {number(result.dropped_prefix_bytes)}));
    }
    const bool ok = result.stored;
    segments.settle(i, std::move(result));
    return ok;
  };
  // Deferred until the output is in place: downloads and the merge stop at their next step and
  // remove their temporary files. On any other way out (an interrupt, a failure) the deferral
  // ends as the job is left, after the window below has put the user's title back.
  DeferredInterrupts deferred(program_interrupts());
  // The title shows the job until its merge has ended, however the job ends.
  WindowProgress window(ts_list.size());
  {
    const DownloadStatus status(ts_list.size(), segments.counters(), &window);
    if (earlier)
      take_over_segments(*earlier, ts_list, naming, outputdir, segments, &interrupt_requested());
    std::vector<std::size_t> to_fetch;
    for (std::size_t i = 0; i < ts_list.size(); ++i) {
      if (!segments.stored(i)) to_fetch.push_back(i);
    }
    // Written once the earlier job's segments are in place, so the newest record always
    // stands for a directory holding at least what the earlier one held.
    if (!ts_list.empty() && !interrupt_requested().load())
      try_write_record(outputdir, page_url, ts_list, naming);
    run_in_pool(
        to_fetch.size(), kMaxWorkers, [&](std::size_t k) { return fetch_segment(to_fetch[k]); },
        &interrupt_requested());
  }
  if (interrupt_requested().load()) return JobEnd::interrupted;

  const std::size_t stored = segments.stored_count();
  window.update(stored, segments.failed_count(), true);
  report_missing(ts_list, segments);
  const std::string output = std::string(kOutputRoot) + title + ".mp4";
  const Join join = stored == ts_list.size() ? Join::complete : Join::incomplete;
  // The bar's total is the merge's: the files it finds in the job's directory.
  std::optional<ProgressBar> bar;
  const MergeProgress show_merge = [&bar](std::size_t done, std::size_t total) {
    if (!bar) bar = merge_progress_bar(total);
    show_progress(*bar, done);
  };
  std::string written;
  try {
    const std::unique_ptr<FileInProgress> joined = b_hebin(
        segment_dir(outputdir), output, &interrupt_requested(), media.init_section, show_merge);
    written = place_output(*joined, output, join);
    if (bar) show_progress(*bar, bar->total);
  } catch (const MergeInterrupted&) {
    if (bar) end_progress_early(*bar);
    return JobEnd::interrupted;
  } catch (const NoSegmentToJoin&) {
    // The directory was made when the name was taken; one that nothing was stored in goes
    // again, and a record of nothing stored would only hide an earlier job's from the next one.
    remove_if_empty(segment_dir(outputdir));
    remove_quietly(record_path(outputdir));
    throw;
  }
  if (written != output) {
    say(kept_beside_line(output, written, stored, ts_list.size()));
  }
  const bool interrupted = deferred.end();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  say(summary_line({written, file_size_or_zero(written), stored, ts_list.size(), seconds,
                    segments.taken_over_count(), segments.downloaded_bytes()}));
  return interrupted ? JobEnd::interrupted : JobEnd::merged;
}

int run_job_loop(std::istream& in, const FetchOptions& fetch) {
  // Read once, before any worker exists; only a test's setting changes it.
  JobTiming timing;
  timing.busy_patience = busy_patience_from_environment();
  bool first = true;
  for (;;) {
    ask(message(TextId::address_prompt));
    const std::optional<std::string> line = first ? read_first_input_line(in) : read_input_line(in);
    first = false;
    if (!line) throw EndOfInput();
    if (!is_accepted_address(*line)) {
      say_on_output(message(TextId::address_refused));
      continue;
    }
    if (run_job(*line, fetch, timing) == JobEnd::interrupted) return interrupted_exit_status();
  }
}

}  // namespace vget
