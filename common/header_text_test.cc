#include "common/header_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace vget {
namespace {

struct HeaderLineCase {
  std::string_view line;
  std::string_view name;
  std::optional<std::string_view> value;  // nothing: not that header
};

TEST(HeaderText, ReadsAHeadersValueWhateverTheCaseOfItsNameAndTheBlanksAroundIt) {
  const HeaderLineCase cases[] = {
      {"Content-Encoding: gzip\r\n", "content-encoding", "gzip"},
      {"CONTENT-ENCODING:\tgzip , deflate \r\n", "Content-Encoding", "gzip , deflate"},
      {"content-encoding:\r\n", "content-encoding", ""},
      {"content-encoding: \t \r\n", "content-encoding", ""},
      // Another header, or one with a blank before its colon, is not the one asked for.
      {"Content-Encodings: gzip\r\n", "content-encoding", std::nullopt},
      {"Content-Encoding : gzip\r\n", "content-encoding", std::nullopt},
      {"Content-Type: text/html\r\n", "content-encoding", std::nullopt},
      {"content-encoding", "content-encoding", std::nullopt},
      {"", "content-encoding", std::nullopt},
      // Only ASCII letters match across case: a byte above 0x7f is itself alone.
      {"R\xc3\x89TRY: 1\r\n", "r\xc3\xa9try", std::nullopt},
      {"Retry-After:\v5\r\n", "retry-after", "\v5"},
  };
  for (const HeaderLineCase& c : cases) {
    EXPECT_EQ(header_value(c.line, c.name), c.value) << c.line;
  }
}

TEST(HeaderText, BlanksAreSpaceTabCrAndLfOnly) {
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    EXPECT_EQ(is_blank(byte), c == ' ' || c == '\t' || c == '\r' || c == '\n') << c;
  }
  EXPECT_EQ(trimmed(" \t\r\n a b \r\n"), "a b");
  EXPECT_EQ(trimmed(" \r\n\t"), "");
}

}  // namespace
}  // namespace vget
