#include "app/job.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "app/clean_title.h"
#include "app/input_line.h"
#include "app/job_name.h"
#include "app/platform.h"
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

void report_missing(const std::vector<bool>& stored) {
  std::size_t missing = 0;
  for (bool ok : stored) missing += ok ? 0 : 1;
  if (missing == 0) return;
  print_error_line("共 " + std::to_string(stored.size()) + " 个片段，其中 " +
                   std::to_string(missing) + " 个下载失败，输出文件缺少这些片段");
}

}  // namespace

JobEnd run_job(const std::string& page_url, const FetchOptions& options) {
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

  FetchOptions segment_fetch = fetch;
  segment_fetch.cancel = &interrupt_requested();
  defer_interrupts(true);
  const std::vector<bool> stored = run_in_pool(
      ts_list.size(), kMaxWorkers,
      [&](std::size_t i) { return download(ts_list[i], outputdir, segment_fetch); },
      &interrupt_requested());
  defer_interrupts(false);
  if (interrupt_requested().load()) return JobEnd::interrupted;

  report_missing(stored);
  b_hebin(segment_dir(outputdir), std::string(kOutputRoot) + title + ".mp4");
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
