#include "app/job_name.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "store/working_tree.h"

namespace vget {

std::string make_outputdir() {
  using namespace std::chrono;
  for (;;) {
    const auto now = system_clock::now();
    const auto seconds = duration_cast<std::chrono::seconds>(now.time_since_epoch());
    std::string name = std::to_string(seconds.count());
    if (!std::filesystem::exists(segment_dir(name))) return name;
    std::this_thread::sleep_until(system_clock::time_point(seconds + std::chrono::seconds(1)));
  }
}

}  // namespace vget
