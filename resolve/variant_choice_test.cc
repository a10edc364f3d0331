/*
 * Checks which entry choose_variant picks from a table of lists, that it returns a reference to
 * the element, and that an empty list throws.
 */
#include "resolve/variant_choice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vget {
namespace {

struct ChoiceCase {
  const char* rule;
  std::vector<std::string> entries;
  std::string chosen;
};

const ChoiceCase kChoiceCases[] = {
    {"an earlier 1080p entry wins over a later 720p one",
     {"hls-480p.m3u8", "hls-1080p.m3u8", "hls-720p.m3u8"},
     "hls-1080p.m3u8"},
    {"the first 720p entry",
     {"hls-360p.m3u8", "hls-720p.m3u8", "hls-720p60.m3u8"},
     "hls-720p.m3u8"},
    {"neither marker: the first entry", {"hls-480p.m3u8", "hls-240p.m3u8"}, "hls-480p.m3u8"},
    {"markers count anywhere in the entry",
     {"low/index.m3u8", "720p/index.m3u8"},
     "720p/index.m3u8"},
    {"markers are case sensitive", {"a.m3u8", "HLS-720P.m3u8"}, "a.m3u8"},
    {"a single entry", {"only.m3u8"}, "only.m3u8"},
};

TEST(ChooseVariant, WalksTheEntriesInOrder) {
  for (const ChoiceCase& c : kChoiceCases) {
    // The rows share one test, so the rule text is what identifies a failing row; EXPECT_EQ lets
    // the later rows still run.
    EXPECT_EQ(choose_variant(c.entries), c.chosen) << c.rule;
  }
}

TEST(ChooseVariant, ReturnsTheEntryItself) {
  const std::vector<std::string> entries = {"a.m3u8", "b-720p.m3u8"};
  // Comparing addresses tells the element from an equal copy. The vector is a named variable
  // because a reference into a temporary would dangle after the call.
  EXPECT_EQ(&choose_variant(entries), &entries[1]);
}

TEST(ChooseVariant, NoEntriesIsAnError) { EXPECT_THROW(choose_variant({}), std::invalid_argument); }

}  // namespace
}  // namespace vget
