/*
 * Checks resolve_address and begins_with_scheme against tables of inputs and expected results. Two
 * tables each resolve many references against one fixed base, so a row shows only what the
 * reference changes; a third covers scheme detection alone. The rows are independent, and
 * EXPECT_EQ lets the rest run after a failure, with the streamed input naming the row that failed.
 */
#include "resolve/address_resolution.h"

#include <gtest/gtest.h>

#include <string>

namespace vget {
namespace {

struct ResolutionCase {
  const char* reference;
  const char* address;
};

// The examples of RFC 3986 (5.4.1 and 5.4.2), which every resolver is measured by.
TEST(ResolveAddress, GivesTheStandardsExamples) {
  // The base path is "/b/c/d;p", so a relative reference replaces "d;p". For "../../../g" the
  // merged path is "/b/c/../../../g"; two ".." empty the output, the third finds nothing to
  // remove, and "/g" remains.
  const std::string base = "http://a/b/c/d;p?q";
  const ResolutionCase cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const ResolutionCase& c : cases) {
    EXPECT_EQ(resolve_address(base, c.reference), c.address) << c.reference;
  }
}

// Key, init-section and entry addresses as playlists write them, from a media playlist's
// address with a query of its own (a signed address) and a "/" inside that query.
TEST(ResolveAddress, ResolvesPlaylistAddressesAgainstThePlaylistsOwn) {
  // The "/" in the token must not count as the path's last one: the query has to be cut off before
  // merging, or "init.mp4" would land behind "token=a/". The query itself is dropped whenever the
  // reference brings a path.
  const std::string base = "https://cdn.test/hls/720p/index.m3u8?token=a/b&e=9";
  const ResolutionCase cases[] = {
      {"../key.bin", "https://cdn.test/hls/key.bin"},
      {"/keys/k.bin", "https://cdn.test/keys/k.bin"},
      {"//keys.test/k.bin?sig=x", "https://keys.test/k.bin?sig=x"},
      {"https://keys.test/a/../k.bin", "https://keys.test/k.bin"},
      {"HTTP://Keys.Test/K", "HTTP://Keys.Test/K"},
      {"skd+1.x-y://id", "skd+1.x-y://id"},
      {"init.mp4?range=/0-9&x=../y", "https://cdn.test/hls/720p/init.mp4?range=/0-9&x=../y"},
      {"myhttpseg.ts", "https://cdn.test/hls/720p/myhttpseg.ts"},
      {"a/http/b.ts", "https://cdn.test/hls/720p/a/http/b.ts"},
      {"1:2.ts", "https://cdn.test/hls/720p/1:2.ts"},  // no scheme starts with a digit
      {"./k:1", "https://cdn.test/hls/720p/k:1"},
      {"k\xc3\xa9y.bin", "https://cdn.test/hls/720p/k\xc3\xa9y.bin"},
  };
  for (const ResolutionCase& c : cases) {
    EXPECT_EQ(resolve_address(base, c.reference), c.address) << c.reference;
  }
  // A host without a path: a relative reference starts at its root.
  EXPECT_EQ(resolve_address("https://cdn.test", "k.bin"), "https://cdn.test/k.bin");
  // The authority ends at the "?" because the query is cut first, which leaves the base path
  // empty. Merging gives "/../k.bin", and the ".." has nothing to remove.
  EXPECT_EQ(resolve_address("https://cdn.test?q", "../k.bin"), "https://cdn.test/k.bin");
}

// The first character outside the scheme alphabet settles it: "x/y:z" stops at "/", "a b:c" at the
// space and "a_b:c" at "_", all before the colon is reached. "HTTPS:x" shows that upper case
// counts and that no "//" is needed.
TEST(ResolveAddress, TellsASchemeFromAPathThatHoldsAColon) {
  const struct {
    const char* text;
    bool scheme;
  } cases[] = {
      {"https://a", true}, {"HTTPS:x", true},  {"a+b-c.d:", true}, {"myhttpseg.ts", false},
      {"/x:y", false},     {"1a:b", false},    {"a b:c", false},   {":x", false},
      {"", false},         {"a_b:c", false},   {"x/y:z", false},
  };
  for (const auto& c : cases) EXPECT_EQ(begins_with_scheme(c.text), c.scheme) << c.text;
}

}  // namespace
}  // namespace vget
