/*
 * Repeats one-try file steps while their outcome says the file is held, sleeping in between. The
 * noexcept functions hand a platform step and the real sleep to retry_while_held, and turn a
 * standard exception into an error value.
 */
#include "store/held_files.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace vget {
namespace {

void sleep_for(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

}  // namespace

std::chrono::milliseconds held_file_pause(int tries_done) {
  // The clamp bounds the shift: 10 ms after try 1, 320 after try 6, and from try 7 on 640, which
  // is then cut to 500.
  const int doubled = 10 << std::clamp(tries_done - 1, 0, 6);
  return std::chrono::milliseconds(std::min(doubled, 500));
}

StepOutcome retry_while_held(const std::function<StepOutcome()>& step,
                             const std::function<void(std::chrono::milliseconds)>& sleep) {
  StepOutcome outcome = step();
  // Counts tries already made, so the last allowed one is not followed by a pause.
  for (int tries = 1; outcome.error && outcome.held && tries < kHeldFileTries; ++tries) {
    sleep(held_file_pause(tries));
    outcome = step();
  }
  return outcome;
}

StepOutcome rename_file(const std::string& from, const std::string& to) noexcept {
  try {
    return retry_while_held([&] { return rename_once(from, to); }, sleep_for);
  } catch (const std::exception&) {
    // Only a path's conversion or memory can fail here.
    return {std::make_error_code(std::errc::not_enough_memory), false};
  }
}

std::error_code remove_file(const std::string& path) noexcept {
  try {
    return retry_while_held([&] { return remove_once(path); }, sleep_for).error;
  } catch (const std::exception&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
}

StepOutcome open_for_writing(std::ofstream& out, const std::string& path) noexcept {
  try {
    return retry_while_held([&] { return open_once(out, path); }, sleep_for);
  } catch (const std::exception&) {
    return {std::make_error_code(std::errc::not_enough_memory), false};
  }
}

}  // namespace vget
