#include "store/file_in_progress.h"

#include <utility>

#include "store/working_tree.h"

namespace vget {
namespace {

// The directory part of a path, through its last "/" ("" when it has none).
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

FileInProgress::FileInProgress(std::string final_path, const std::string& stem)
    : final_path_(std::move(final_path)),
      temporary_(directory_of(final_path_) + temporary_name(stem)),
      claim_(temporary_) {}

FileInProgress::~FileInProgress() {
  // Still claimed here: nobody else can have taken the name meanwhile.
  if (!done_) remove_quietly(temporary_);
}

StepOutcome FileInProgress::put_in_place() noexcept {
  const StepOutcome renamed = rename_file(temporary_, final_path_);
  if (!renamed.error) done_ = true;
  return renamed;
}

}  // namespace vget
