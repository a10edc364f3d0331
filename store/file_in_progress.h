// A file written under a temporary name beside its final one and renamed into place only once
// complete, so that nobody ever finds part of it under the final name. It is claimed while it
// is written (file_claim.h), so that clearing up after killed runs leaves it alone; whatever is
// not put in place (or kept) is removed again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/file_claim.h"
#include "store/held_files.h"

namespace vget {

// Names of its own for a file kept beside the final one, in the order they are tried: for the
// final path "dir/T.mp4" and the temporary "dir/.<stem>.<tag>-<n>.part", "dir/T.<tag>-<n>.mp4",
// then "dir/kept-<tag>-<n>.mp4", short enough for any file system when a long title makes the
// first too long.
std::vector<std::string> kept_names(const std::string& final_path, const std::string& temporary);

class FileInProgress {
 public:
  // Creates and claims the temporary file, named after `stem` (see temporary_name), in the
  // directory of `final_path`. Throws a Failure naming it when it cannot be made.
  FileInProgress(std::string final_path, const std::string& stem);
  // Removes the temporary file unless it was put in place or kept.
  ~FileInProgress();
  FileInProgress(const FileInProgress&) = delete;
  FileInProgress& operator=(const FileInProgress&) = delete;

  const std::string& temporary() const { return temporary_; }

  // Renames the temporary file, closed by its writer, to the final path, replacing a file
  // there (trying again while another program holds either, see held_files.h). On failure the
  // temporary file stays, to be removed or kept.
  StepOutcome put_in_place() noexcept;

  // The same, but only while nothing is at the final path (no_replace.h): a file that appeared
  // there meanwhile stays as it was, and the error is std::errc::file_exists.
  StepOutcome put_in_place_if_free() noexcept;

  // Keeps the file, whole but not put in place, under the first of its kept_names that it can
  // be renamed to without replacing anything, and returns that name. Clearing up after this run
  // would take its temporary name for work in progress and remove it, so when no lasting name can
  // be made (the file still held, say) it is not kept: no value, and it is removed like any other.
  std::optional<std::string> keep() noexcept;

 private:
  std::string final_path_;
  std::string temporary_;
  FileClaim claim_;
  bool done_ = false;
};

}  // namespace vget
