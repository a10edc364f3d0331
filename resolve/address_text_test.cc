/*
 * Runs through_last_slash over a table of addresses and compares each result with the expected
 * head, so a new rule needs only a new row.
 */
#include "resolve/address_text.h"

#include <gtest/gtest.h>

namespace vget {
namespace {

struct SlashCase {
  const char* rule;
  const char* address;
  const char* expected;
};

const SlashCase kSlashCases[] = {
    {"up to and including the last slash", "https://cdn.test/hls/v1/master.m3u8",
     "https://cdn.test/hls/v1/"},
    {"a query without a slash is dropped", "https://cdn.test/hls/master.m3u8?token=a.b",
     "https://cdn.test/hls/"},
    {"a slash inside the query ends the head there", "https://cdn.test/hls/m.m3u8?next=/x/y",
     "https://cdn.test/hls/m.m3u8?next=/x/"},
    {"an address ending in a slash is kept whole", "https://cdn.test/hls/",
     "https://cdn.test/hls/"},
    {"no slash gives nothing", "master.m3u8", ""},
    {"empty gives nothing", "", ""},
};

TEST(ThroughLastSlash, Rules) {
  for (const SlashCase& c : kSlashCases) {
    // The streamed rule names the failing row; EXPECT_EQ does not stop the loop, so later rows
    // still run.
    EXPECT_EQ(through_last_slash(c.address), c.expected) << c.rule;
  }
}

}  // namespace
}  // namespace vget
