#include "resolve/segment_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vget {
namespace {

struct AddressCase {
  const char* rule;
  std::string base;
  std::string entry;
  std::string address;
};

// Each entry as get_ts makes it: the base's lead taken once, then the entry's address.
TEST(SegmentAddress, AnEntryHoldingTheBasesFirstFourCharactersStaysElseFollowsTheBase) {
  const std::vector<AddressCase> cases = {
      {"relative", "https://cdn.test/v/", "hls-720p0.ts", "https://cdn.test/v/hls-720p0.ts"},
      {"absolute", "https://cdn.test/v/", "https://other.test/s0.ts", "https://other.test/s0.ts"},
      {"another scheme", "https://cdn.test/v/", "http://plain.test/s1.ts",
       "http://plain.test/s1.ts"},
      // Held without a scheme, the four characters make no address of their own: the entry is
      // read against the base instead.
      {"the four characters anywhere", "https://cdn.test/v/", "myhttpseg.ts",
       "https://cdn.test/v/myhttpseg.ts"},
      {"the four characters at the end", "https://cdn.test/v/", "seg-http",
       "https://cdn.test/v/seg-http"},
      {"the four characters as a folder, with dots", "https://cdn.test/v/", "../a/http/./b.ts",
       "https://cdn.test/a/http/b.ts"},
      {"the four characters in a query", "https://cdn.test/v/", "s.ts?via=http",
       "https://cdn.test/v/s.ts?via=http"},
      {"an absolute entry of the base's scheme in capitals", "https://cdn.test/v/",
       "HTTPS://other.test/http.ts", "HTTPS://other.test/http.ts"},
      {"three of the four", "https://cdn.test/v/", "htt.ts", "https://cdn.test/v/htt.ts"},
      {"the base's own scheme", "ftp://h/v/", "ftp:x.ts", "ftp:x.ts"},
      {"not the https of another entry", "ftp://h/v/", "https://a.test/b.ts",
       "ftp://h/v/https://a.test/b.ts"},
      // "\xc3\xa9" is U+00E9: the lead is the whole "\xc3\xa9\xc3\xa9/x", not four bytes.
      {"code points, not bytes", "\xc3\xa9\xc3\xa9/x/", "\xc3\xa9\xc3\xa9.ts",
       "\xc3\xa9\xc3\xa9/x/\xc3\xa9\xc3\xa9.ts"},
      {"code points, found", "\xc3\xa9\xc3\xa9/x/", "\xc3\xa9\xc3\xa9/x.ts",
       "\xc3\xa9\xc3\xa9/x.ts"},
      {"a leading slash is a path on the base's host", "https://cdn.test/v/", "/abs/s0.ts",
       "https://cdn.test/abs/s0.ts"},
      {"two slashes name another host", "https://cdn.test/v/", "//edge.test/s0.ts?a=/b",
       "https://edge.test/s0.ts?a=/b"},
      {"a leading slash from a base cut inside its query", "https://cdn.test/v.m3u8?t=a/",
       "/s.ts", "https://cdn.test/s.ts"},
      {"a leading slash, the base no address: joined as ever", "a/", "/z.ts", "a//z.ts"},
      {"a short base is looked for whole", "a/", "xa/y.ts", "xa/y.ts"},
      {"a short base not found", "a/", "z.ts", "a/z.ts"},
      {"an empty base is in every entry", "", "z.ts", "z.ts"},
  };
  for (const AddressCase& c : cases) {
    EXPECT_EQ(segment_address(c.base, segment_lead(c.base), c.entry), c.address) << c.rule;
  }
}

}  // namespace
}  // namespace vget
