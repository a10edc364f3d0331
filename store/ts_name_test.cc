#include "store/ts_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace vget {
namespace {

struct TsNameCase {
  std::string url;
  std::optional<std::string> tsname;
};

void PrintTo(const TsNameCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.url); }

class TsNameTest : public ::testing::TestWithParam<TsNameCase> {};

TEST_P(TsNameTest, TakesTheNumberByTheRuleTheLastPartSelects) {
  EXPECT_EQ(tsname_from_url(GetParam().url), GetParam().tsname) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TsNameTest,
    ::testing::Values(
        TsNameCase{"hls-720p12.ts", "12.ts"}, TsNameCase{"https://cdn.example/v/hls-720p12.ts", "12.ts"},
        TsNameCase{"seg-1080p3.ts?x=1", "3.ts"},
        // Five characters of any kind after "p-", digits among them too.
        TsNameCase{"hls-720p-ab12c34.ts", "34.ts"}, TsNameCase{"hls-720p-123456789.ts", "6789.ts"},
        // "p-" present but not followed by five characters, digits and ".ts".
        TsNameCase{"hls-720p-1.ts", std::nullopt},
        TsNameCase{"https://cdn.example/p-1/hls-720p7.ts", "7.ts"},  // only the last part counts
        TsNameCase{"seg-p7.ts-p-x", std::nullopt},  // "p-" chooses the dashed rule: no fallback
        TsNameCase{"a.ts", std::nullopt},
        TsNameCase{"https://cdn.example/hls-720p12.ts/", std::nullopt},  // empty last part
        TsNameCase{"hls-720p007.ts", "007.ts"},                          // leading zeros kept
        TsNameCase{"p1.tsp2.ts", "1.ts"},                                // leftmost match
        // The query string stays in the last part and can supply the name.
        TsNameCase{"https://cdn.example/seg.ts?name=p5.ts", "5.ts"},
        TsNameCase{"hls-720p-abc\nd12.ts", std::nullopt},  // the five characters exclude a line feed
        TsNameCase{"", std::nullopt}));

}  // namespace
}  // namespace vget
