#include "app/job_name.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "common/message.h"
#include "store/working_tree.h"

namespace vget {

std::string make_outputdir() {
  using namespace std::chrono;
  ensure_directory(kSegmentRoot);
  for (;;) {
    const auto now = system_clock::now();
    const auto seconds = duration_cast<std::chrono::seconds>(now.time_since_epoch());
    std::string name = std::to_string(seconds.count());
    // Making the directory is the reservation: of two programs asking at once, one makes it
    // and the other is told it exists.
    std::error_code error;
    const std::string dir = segment_dir(name);
    if (std::filesystem::create_directory(fs_path(dir), error)) return name;
    if (error) {
      throw Failure(
          message(TextId::cannot_create_directory, {outside(dir), outside(error.message())}));
    }
    std::this_thread::sleep_until(system_clock::time_point(seconds + std::chrono::seconds(1)));
  }
}

}  // namespace vget
