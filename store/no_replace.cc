#include "store/no_replace.h"

#include <exception>
#include <thread>

namespace vget {

StepOutcome rename_without_replacing(const std::string& from, const std::string& to) noexcept {
  try {
    return retry_while_held(
        [&] { return rename_without_replacing_once(from, to); },
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
  } catch (const std::exception&) {
    // Only a path's conversion or memory can fail here.
    return {std::make_error_code(std::errc::not_enough_memory), false};
  }
}

}  // namespace vget
