#include "store/file_in_progress.h"

#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "store/no_replace.h"
#include "store/working_tree.h"

namespace vget {
namespace {

// The directory part of a path, through its last "/" ("" when it has none).
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::vector<std::string> kept_names(const std::string& final_path, const std::string& temporary) {
  // The temporary name is ".<stem>.<tag>-<n>.part": its unique part is "<tag>-<n>".
  const std::optional<std::string_view> part =
      temporary_unique_part(std::string_view(temporary).substr(directory_of(temporary).size()));
  if (!part) throw std::invalid_argument("not a temporary name: " + temporary);
  const std::string unique(*part);
  const std::size_t slash = final_path.rfind('/');
  const std::size_t dot = final_path.rfind('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string extension = has_extension ? final_path.substr(dot) : "";
  const std::string stem = has_extension ? final_path.substr(0, dot) : final_path;
  return {stem + "." + unique + extension, directory_of(final_path) + "kept-" + unique + extension};
}

FileInProgress::FileInProgress(std::string final_path, const std::string& stem)
    : final_path_(std::move(final_path)),
      temporary_(directory_of(final_path_) + temporary_name(stem)),
      claim_(temporary_) {}

FileInProgress::~FileInProgress() {
  // Still claimed here: nobody else can have taken the name meanwhile.
  if (!done_) remove_quietly(temporary_);
}

std::optional<std::string> FileInProgress::keep() noexcept {
  try {
    for (const std::string& lasting : kept_names(final_path_, temporary_)) {
      if (!rename_without_replacing(temporary_, lasting).error) {
        done_ = true;
        return lasting;
      }
    }
  } catch (...) {
    // Out of memory for a name: not kept.
  }
  return std::nullopt;
}

StepOutcome FileInProgress::put_in_place() noexcept {
  const StepOutcome renamed = rename_file(temporary_, final_path_);
  if (!renamed.error) done_ = true;
  return renamed;
}

StepOutcome FileInProgress::put_in_place_if_free() noexcept {
  const StepOutcome renamed = rename_without_replacing(temporary_, final_path_);
  if (!renamed.error) done_ = true;
  return renamed;
}

}  // namespace vget
