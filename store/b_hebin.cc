#include "store/b_hebin.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/console.h"
#include "store/file_append.h"
#include "store/output_name.h"
#include "store/progress_bar.h"
#include "store/working_tree.h"

namespace vget {
namespace {

std::vector<std::string> list_names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(fs_path(dir), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    names.push_back(utf8_name(it->path().filename()));
  }
  if (error) {
    throw std::runtime_error("cannot list segment directory " + one_line(dir) + ": " +
                             error.message());
  }
  return names;
}

}  // namespace

void b_hebin(const std::string& dir, const std::string& outDir) {
  ensure_directory(kOutputRoot);
  std::vector<std::string> names = list_names(dir);
  for (const std::string& name : names) {
    if (!segment_number(name)) {
      throw SegmentNameError("segment directory " + one_line(dir) + " holds \"" + one_line(name) +
                             "\", which is not a whole number followed by three characters");
    }
  }
  names = order_segment_names(std::move(names));

  check_output_name(outDir);
  OutputFile output(outDir);
  const ProgressBar bar{names.size(), stderr_is_terminal()};
  show_progress(bar, 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    output.append_file(dir + names[i]);
    show_progress(bar, i + 1);
  }
  output.close();
}

}  // namespace vget
