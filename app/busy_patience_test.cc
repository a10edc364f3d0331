/*
 * Runs one table of settings through busy_patience() and compares each result with the expected
 * patience: a number from 1 to 120 is taken as it stands, and whatever breaks that rule gives the
 * full kBusyPatience.
 */
#include "app/busy_patience.h"

#include <gtest/gtest.h>

#include "store/busy_pause.h"

namespace vget {
namespace {

TEST(BusyPatience, OnlyAWholeNumberOfOneTo120SecondsShortensIt) {
  const std::chrono::seconds full = kBusyPatience;
  const struct {
    const char* setting;
    std::chrono::seconds patience;
  } cases[] = {
      {nullptr, full},
      {"12", std::chrono::seconds{12}},
      {"1", std::chrono::seconds{1}},
      {"120", std::chrono::seconds{120}},
      {"012", std::chrono::seconds{12}},
      // Never longer, never none.
      {"121", full},
      {"999", full},
      {"99999999999999999999999", full},
      {"0", full},
      {"000", full},
      // Not a whole number in ASCII digits.
      {"", full},
      {"-5", full},
      {"+5", full},
      {"1.5", full},
      {"12s", full},
      {" 12", full},
      {"12\n", full},
      {"\xd9\xa1\xd9\xa2", full},  // Arabic-Indic digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(busy_patience(c.setting), c.patience) << (c.setting ? c.setting : "(unset)");
  }
}

}  // namespace
}  // namespace vget
