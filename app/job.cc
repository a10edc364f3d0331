#include "app/job.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "app/clean_title.h"
#include "app/download_status.h"
#include "app/input_line.h"
#include "app/job_name.h"
#include "app/missing_segments.h"
#include "app/platform.h"
#include "app/progress_text.h"
#include "app/ts_list_format.h"
#include "app/worker_pool.h"
#include "common/console.h"
#include "common/system_proxy.h"
#include "resolve/get_true_url.h"
#include "resolve/get_ts.h"
#include "store/b_hebin.h"
#include "store/download.h"
#include "store/working_tree.h"

namespace vget {
namespace {

constexpr std::size_t kMaxWorkers = 5;

void report_missing(const std::vector<std::string>& ts_list,
                    const std::vector<DownloadResult>& results) {
  std::vector<MissingSegment> missing;
  for (std::size_t i = 0; i < ts_list.size(); ++i) {
    if (!results[i].stored) missing.push_back({ts_list[i], results[i].failure});
  }
  for (const std::string& line : missing_segment_lines(ts_list.size(), missing)) {
    print_error_line(line);
  }
}

std::uint64_t file_size_or_zero(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fs_path(path), error);
  return error ? 0 : size;
}

}  // namespace

JobEnd run_job(const std::string& page_url, const FetchOptions& options) {
  // The summary's wall time covers the whole job, from the accepted address to the merge's end.
  const auto started = std::chrono::steady_clock::now();
  // The platform's proxy settings, read once for every request of this job.
  const SystemProxy proxy = read_system_proxy();
  FetchOptions fetch = options;
  fetch.proxy = &proxy;
  const ResolvedStream stream = getTrueUrl(page_url, fetch);
  const std::vector<std::string> ts_list = get_ts(stream.url, stream.content);
  print_line(format_ts_list(ts_list));

  const std::string outputdir = make_outputdir();
  print_line(outputdir);
  const std::string title = clean_title(stream.title);

  DownloadCounters counters;
  FetchOptions segment_fetch = fetch;
  segment_fetch.cancel = &interrupt_requested();
  segment_fetch.received_bytes = &counters.received_bytes;
  // Each task writes only its own element; they are read once the pool has ended.
  std::vector<DownloadResult> results(ts_list.size());
  auto fetch_segment = [&](std::size_t i) {
    results[i] = download(ts_list[i], outputdir, segment_fetch);
    const bool ok = results[i].stored;
    if (ok) counters.stored_bytes += results[i].bytes;
    ++(ok ? counters.stored : counters.failed);
    return ok;
  };
  defer_interrupts(true);
  {
    const DownloadStatus status(ts_list.size(), counters);
    run_in_pool(ts_list.size(), kMaxWorkers, fetch_segment, &interrupt_requested());
  }
  defer_interrupts(false);
  if (interrupt_requested().load()) return JobEnd::interrupted;

  const std::size_t stored = counters.stored.load();
  report_missing(ts_list, results);
  const std::string output = std::string(kOutputRoot) + title + ".mp4";
  b_hebin(segment_dir(outputdir), output);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  print_error_line(
      summary_line({one_line(output), file_size_or_zero(output), stored, ts_list.size(), seconds}));
  return JobEnd::merged;
}

int run_job_loop(std::istream& in, const FetchOptions& fetch) {
  for (;;) {
    print_prompt("请输入页面URL:");
    const std::optional<std::string> line = read_input_line(in);
    if (!line) throw std::runtime_error("end of input");
    if (!is_accepted_address(*line)) {
      print_line("链接错误");
      continue;
    }
    if (run_job(*line, fetch) == JobEnd::interrupted) return kInterruptedExitStatus;
  }
}

}  // namespace vget
