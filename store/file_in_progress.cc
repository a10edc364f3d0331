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

std::string kept_name(const std::string& final_path, const std::string& temporary) {
  // The temporary name is ".<stem>.<tag>-<n>.part": its unique part is "<tag>-<n>".
  std::string unique = temporary.substr(0, temporary.size() - std::string(".part").size());
  unique.erase(0, unique.rfind('.') + 1);
  const std::size_t slash = final_path.rfind('/');
  const std::size_t dot = final_path.rfind('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (!has_extension) return final_path + "." + unique;
  return final_path.substr(0, dot) + "." + unique + final_path.substr(dot);
}

FileInProgress::FileInProgress(std::string final_path, const std::string& stem)
    : final_path_(std::move(final_path)),
      temporary_(directory_of(final_path_) + temporary_name(stem)),
      claim_(temporary_) {}

FileInProgress::~FileInProgress() {
  // Still claimed here: nobody else can have taken the name meanwhile.
  if (!done_) remove_quietly(temporary_);
}

std::string FileInProgress::keep() noexcept {
  done_ = true;
  try {
    const std::string lasting = kept_name(final_path_, temporary_);
    if (!rename_file(temporary_, lasting).error) return lasting;
  } catch (...) {
    // Out of memory for the name: it stays where it is.
  }
  return temporary_;
}

StepOutcome FileInProgress::put_in_place() noexcept {
  const StepOutcome renamed = rename_file(temporary_, final_path_);
  if (!renamed.error) done_ = true;
  return renamed;
}

}  // namespace vget
