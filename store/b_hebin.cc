#include "store/b_hebin.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/console.h"
#include "common/console_device.h"
#include "store/file_append.h"
#include "store/file_claim.h"
#include "store/held_files.h"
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
    std::string name = utf8_name(it->path().filename());
    // Work in progress of this program is no segment: a temporary file that could not be
    // removed (held open by a scanner, say) must not make a finished job's merge fail.
    if (!is_temporary_name(name)) names.push_back(std::move(name));
  }
  if (error) {
    throw std::runtime_error("cannot list segment directory " + one_line(dir) + ": " +
                             error.message());
  }
  return names;
}

// Fails as creating the output itself would, before any work is done for it: a name too long
// for the file system, or a directory in the way.
void require_creatable(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(fs_path(path), error);
  if (status.type() == std::filesystem::file_type::directory) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (status.type() == std::filesystem::file_type::not_found) {
    error.clear();
  }
  if (error) throw std::runtime_error("cannot create " + one_line(path) + ": " + error.message());
}

// The directory part of a path, through its last "/" ("" when it has none).
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void b_hebin(const std::string& dir, const std::string& outDir,
             const std::atomic<bool>* cancel) {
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
  require_creatable(outDir);

  // The joined bytes go to a temporary file beside the output, which replaces the output only
  // once it is whole and closed: a failure part way leaves an earlier output as it was.
  const std::string temporary = directory_of(outDir) + temporary_name("merge");
  const ProgressBar bar{names.size(), is_terminal(stderr)};
  const auto stop_if_cancelled = [&] {
    if (cancel == nullptr || !cancel->load()) return;
    // The bar's line is left unfinished on a terminal; what follows starts on a line of its own.
    if (bar.in_place) write_console_bytes(stderr, "\n");
    throw MergeInterrupted("merge of " + one_line(dir) + " interrupted");
  };
  show_progress(bar, 0);
  // Claimed while it is written, so that clearing up after killed runs (by another instance in
  // the same directory, say) leaves it alone.
  const FileClaim claim(temporary);
  bool kept = false;
  try {
    OutputFile output(temporary, outDir);
    for (std::size_t i = 0; i < names.size(); ++i) {
      stop_if_cancelled();
      output.append_file(dir + names[i]);
      // The last step shows once the output is in place.
      if (i + 1 < names.size()) show_progress(bar, i + 1);
    }
    output.close();
    stop_if_cancelled();
    const StepOutcome renamed = rename_file(temporary, outDir);
    if (renamed.error && renamed.held) {
      // Whole and correct, only not in place (an earlier output held open by a player, say):
      // it stays, so that the work is not lost.
      kept = true;
      throw std::runtime_error("cannot create " + one_line(outDir) + ": " +
                               renamed.error.message() + "; the joined file is kept as " +
                               one_line(temporary));
    }
    if (renamed.error) {
      throw std::runtime_error("cannot create " + one_line(outDir) + ": " +
                               renamed.error.message());
    }
  } catch (...) {
    if (!kept) remove_quietly(temporary);
    throw;
  }
  if (!names.empty()) show_progress(bar, names.size());
}

}  // namespace vget
