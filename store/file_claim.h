// A writer's claim on a file it is still writing under a temporary name, so that clearing up
// after killed runs never removes a file that a running program (this one or another instance
// in the same directory) is still working on. The claim is a lock the system drops when the
// process ends, however it ends.
#pragma once

#include <memory>
#include <string>

namespace vget {

class FileClaim {
 public:
  // Creates the file if it is absent (empty) and claims it; waits while a clearing-up holds it
  // for a moment, and starts again with a new file if that removed it. Throws
  // Failure naming the path when the file cannot be made or claimed.
  explicit FileClaim(const std::string& path);
  ~FileClaim();  // releases the claim; the file stays
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Removes the file at `path` unless a FileClaim holds it or another program has it open in a
// way that forbids it (Windows). True when it was removed; false when it is claimed, in use or
// gone. Never throws.
bool remove_if_unclaimed(const std::string& path) noexcept;

}  // namespace vget
