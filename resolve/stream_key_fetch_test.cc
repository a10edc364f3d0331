#include "resolve/stream_key_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/message_text.h"
#include "testing/http_set_up.h"
#include "testing/test_site.h"

namespace vget {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Sixteen bytes no message may show, in any form.
const std::string kKey = "K3y!secretBYTES.";

TEST(FetchStreamKeys, EachAddressOnceInOrder) {
  testing::TestSite site;
  site.serve_body("/k1", kKey);
  site.serve_body("/k2", std::string(16, '\x02'));
  FetchOptions options;
  options.ca_file = site.ca_file();
  const std::vector<AesBlock> keys =
      fetch_stream_keys({site.base_url() + "/k1", site.base_url() + "/k2"}, options);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(std::string(keys[0].begin(), keys[0].end()), kKey);
  EXPECT_EQ(keys[1][15], 2);
  EXPECT_EQ(site.requests().size(), 2u);
}

TEST(FetchStreamKeys, AnythingButSixteenBytesOfAWholeSuccessIsRefusedWithoutShowingIt) {
  struct Case {
    const char* what;
    testing::Reply reply;
    const char* said;
  };
  testing::Reply missing;
  missing.status = 404;
  missing.body = kKey;
  testing::Reply short_key;
  short_key.body = kKey.substr(0, 15);
  testing::Reply long_key;
  long_key.body = kKey + "!";
  testing::Reply page;
  page.body = kKey + kKey;
  page.content_type = "text/html";
  testing::Reply part;
  part.status = 206;
  part.body = kKey;
  part.headers = {{"Content-Range", "bytes 0-15/32"}};
  const std::vector<Case> cases = {
      {"not found", missing, "HTTP 404"},
      {"15 bytes", short_key, "is 15 bytes, not 16"},
      {"17 bytes", long_key, "is 17 bytes, not 16"},
      {"a page", page, "longer than 16 bytes"},
      {"a part of a longer resource", part, "cannot be fetched"},
  };
  for (const Case& c : cases) {
    testing::TestSite site;
    site.serve("/key", c.reply);
    FetchOptions options;
    options.ca_file = site.ca_file();
    try {
      fetch_stream_keys({site.base_url() + "/key"}, options);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const StreamKeyError& e) {
      const std::string said = message_text(e.said(), Language::english);
      EXPECT_THAT(said, HasSubstr(c.said)) << c.what;
      EXPECT_THAT(said, HasSubstr(site.base_url() + "/key")) << c.what;
      EXPECT_THAT(said, Not(HasSubstr("secret"))) << c.what;
    }
  }
}

}  // namespace
}  // namespace vget
