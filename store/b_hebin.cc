#include "store/b_hebin.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "screen/console_device.h"
#include "screen/network_text.h"
#include "screen/progress_bar.h"
#include "store/file_append.h"
#include "store/file_in_progress.h"
#include "store/output_name.h"
#include "store/working_tree.h"

namespace vget {
namespace {

std::vector<std::string> segment_names(const std::string& dir) {
  std::error_code error;
  std::vector<std::string> names = list_names(dir, error);
  if (error) {
    throw std::runtime_error("cannot list segment directory " + shown(dir) + ": " +
                             error.message());
  }
  // Work in progress of this program is no segment: a temporary file that could not be removed
  // (held open by a scanner, say) must not make a finished job's merge fail.
  std::erase_if(names, [](const std::string& name) { return is_temporary_name(name); });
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
  if (error) throw std::runtime_error("cannot create " + shown(path) + ": " + error.message());
}

}  // namespace

std::string b_hebin(const std::string& dir, const std::string& outDir,
                    const std::atomic<bool>* cancel, Join join, std::string_view init_section) {
  ensure_directory(kOutputRoot);
  std::vector<std::string> names = segment_names(dir);
  for (const std::string& name : names) {
    if (!segment_number(name)) {
      throw SegmentNameError("segment directory " + shown(dir) + " holds \"" + shown(name) +
                             "\", which is not a whole number followed by three characters");
    }
  }
  names = order_segment_names(std::move(names));
  // An empty file would only take the place of an earlier output (a job whose every segment
  // failed, with a temporary file left in its directory by a scanner holding it).
  if (names.empty()) {
    if (cancel != nullptr && cancel->load()) {
      throw MergeInterrupted("merge of " + shown(dir) + " interrupted");
    }
    throw NoSegmentToJoin("no segment to join in " + shown(dir) + ": " + shown(outDir) +
                          " is not written");
  }

  check_output_name(outDir);
  require_creatable(outDir);

  const ProgressBar bar{names.size(), is_terminal(stderr)};
  const auto stop_if_cancelled = [&] {
    if (cancel == nullptr || !cancel->load()) return;
    // The bar's line is left unfinished on a terminal; what follows starts on a line of its own.
    if (bar.in_place) write_console_bytes(stderr, "\n");
    throw MergeInterrupted("merge of " + shown(dir) + " interrupted");
  };
  show_progress(bar, 0);
  // The joined bytes go to a temporary file beside the output, which replaces the output only
  // once it is whole and closed: a failure part way leaves an earlier output as it was.
  FileInProgress file(outDir, "merge");
  {
    OutputFile output(file.temporary(), outDir);
    output.append_bytes(init_section);
    for (std::size_t i = 0; i < names.size(); ++i) {
      stop_if_cancelled();
      output.append_file(dir + names[i]);
      // The last step shows once the output is in place.
      if (i + 1 < names.size()) show_progress(bar, i + 1);
    }
    output.close();
  }
  stop_if_cancelled();
  // An incomplete join takes the name only while it is free, in the same step as the rename: a
  // look before it would leave a moment in which another instance could put the whole video
  // there, to be replaced by this worse one.
  const StepOutcome renamed =
      join == Join::incomplete ? file.put_in_place_if_free() : file.put_in_place();
  if (join == Join::incomplete && renamed.error == std::errc::file_exists) {
    const std::optional<std::string> kept = file.keep();
    if (!kept) {
      throw std::runtime_error(shown(outDir) +
                               " is left as it was; this job's incomplete join could not be kept "
                               "beside it");
    }
    show_progress(bar, names.size());
    return *kept;
  }
  if (renamed.error && renamed.held) {
    // Whole and correct, only not in place (an earlier output held open by a player, say): it
    // stays, so that the work is not lost.
    const std::optional<std::string> kept = file.keep();
    throw std::runtime_error("cannot create " + shown(outDir) + ": " + renamed.error.message() +
                             (kept ? "; the joined file is kept as " + shown(*kept)
                                   : "; the joined file could not be kept either"));
  }
  if (renamed.error) {
    throw std::runtime_error("cannot create " + shown(outDir) + ": " + renamed.error.message());
  }
  show_progress(bar, names.size());
  return outDir;
}

}  // namespace vget
