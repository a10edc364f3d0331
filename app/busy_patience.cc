#include "app/busy_patience.h"

#include <cstdlib>
#include <string_view>

#include "common/decimal.h"
#include "store/busy_pause.h"

namespace vget {

std::chrono::seconds busy_patience(const char* test_setting) {
  if (test_setting == nullptr) return kBusyPatience;
  const std::string_view text(test_setting);
  // Three digits at most: "120" is the longest that counts, and longer ones never overflow.
  if (!is_decimal(text) || text.size() > 3) return kBusyPatience;
  int seconds = 0;
  for (const char c : text) seconds = seconds * 10 + (c - '0');
  if (seconds < 1 || std::chrono::seconds{seconds} > kBusyPatience) return kBusyPatience;
  return std::chrono::seconds{seconds};
}

std::chrono::seconds busy_patience_from_environment() {
  return busy_patience(std::getenv(kTestBusyPatienceVariable));
}

}  // namespace vget
