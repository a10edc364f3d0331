#include "store/b_hebin.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "store/file_append.h"
#include "store/output_name.h"
#include "store/working_tree.h"

namespace vget {
namespace {

std::vector<std::string> segment_names(const std::string& dir) {
  std::error_code error;
  std::vector<std::string> names = list_names(dir, error);
  if (error) {
    throw Failure(
        message(TextId::cannot_list_segment_directory, {outside(dir), outside(error.message())}));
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
  if (error) {
    throw Failure(
        message(TextId::cannot_create_because, {outside(path), outside(error.message())}));
  }
}

}  // namespace

std::unique_ptr<FileInProgress> b_hebin(const std::string& dir, const std::string& outDir,
                                        const std::atomic<bool>* cancel,
                                        std::string_view init_section,
                                        const MergeProgress& progress) {
  ensure_directory(kOutputRoot);
  std::vector<std::string> names = segment_names(dir);
  for (const std::string& name : names) {
    if (!segment_number(name)) {
      throw SegmentNameError(
          message(TextId::stray_name_in_segment_directory, {outside(dir), outside(name)}));
    }
  }
  names = order_segment_names(std::move(names));
  const auto interrupted = [&dir] {
    return MergeInterrupted(message(TextId::merge_interrupted, {outside(dir)}));
  };
  // An empty file would only take the place of an earlier output (a job whose every segment
  // failed, with a temporary file left in its directory by a scanner holding it).
  if (names.empty()) {
    if (cancel != nullptr && cancel->load()) throw interrupted();
    throw NoSegmentToJoin(message(TextId::no_segment_to_join, {outside(dir), outside(outDir)}));
  }

  check_output_name(outDir);
  require_creatable(outDir);

  const auto stop_if_cancelled = [&] {
    if (cancel != nullptr && cancel->load()) throw interrupted();
  };
  const auto show = [&](std::size_t done) {
    if (progress) progress(done, names.size());
  };
  show(0);
  // The joined bytes go to a temporary file beside the output, which takes the output's place
  // only once it is whole and closed: a failure part way leaves an earlier output as it was.
  auto file = std::make_unique<FileInProgress>(outDir, "merge");
  {
    OutputFile output(file->temporary(), outDir);
    output.append_bytes(init_section);
    for (std::size_t i = 0; i < names.size(); ++i) {
      stop_if_cancelled();
      output.append_file(dir + names[i]);
      // The last step shows once the output is in place.
      if (i + 1 < names.size()) show(i + 1);
    }
    output.close();
  }
  stop_if_cancelled();
  return file;
}

}  // namespace vget
