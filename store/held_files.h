// Renaming and removing files that another program may hold open for a moment. Antivirus
// scanners, search indexers and sync clients open a file just after it is written; while they
// do, Windows refuses to rename or remove it (a sharing violation, or access denied). These
// steps try again with short growing pauses, about 2 s in all, before they give up. On other
// systems nothing holds a file that way: no failure there counts as held, so a step that fails
// fails at its first try.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

namespace vget {

// One try of a step: its error, and whether that error means the file is held by another
// program for now (worth another try).
struct StepOutcome {
  std::error_code error;
  bool held = false;
};

// Renames the file `from` to `to`, replacing a file there. Returns the last try's outcome:
// `held` tells a file still held at the end from a rename that cannot work at all.
StepOutcome rename_file(const std::string& from, const std::string& to) noexcept;

// Removes the file at `path`; a file that is not there counts as removed.
std::error_code remove_file(const std::string& path) noexcept;

// The pauses between tries: 10 ms doubling to 320 ms, then 500 ms, about 2.1 s in all.
inline constexpr int kHeldFileTries = 10;
std::chrono::milliseconds held_file_pause(int tries_done);

// Runs `step` until it succeeds, fails in a way that is not `held`, or kHeldFileTries tries
// are used; `sleep` pauses between tries (a seam for tests). Returns the last outcome.
StepOutcome retry_while_held(const std::function<StepOutcome()>& step,
                             const std::function<void(std::chrono::milliseconds)>& sleep);

// Opens `out` for writing at `path`, a file this program has made and claims (see
// file_claim.h), emptying it. Another instance's clearing-up opens such a file for a moment
// to test its claim, and meanwhile Windows refuses an open that does not share removal, as
// the C runtime's does not: that open is tried again like the steps above.
StepOutcome open_for_writing(std::ofstream& out, const std::string& path) noexcept;

// One try of each, as the platform does it.
StepOutcome rename_once(const std::string& from, const std::string& to);
StepOutcome remove_once(const std::string& path);
StepOutcome open_once(std::ofstream& out, const std::string& path);

}  // namespace vget
