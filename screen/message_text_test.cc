/*
 * Checks how message_text fills a part in: outside text escaped, with or without the cut, and
 * inner messages in the language of the outer one.
 */
#include "screen/message_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "screen/network_text.h"

namespace vget {
namespace {

using ::testing::EndsWith;

TEST(MessageText, OutsidePartsAreEscapedAndCutOnlyInsideAMessage) {
  // Two control characters to escape, and enough text to pass the limit of 200.
  const std::string hostile = "a\x1b]0;pwned\x07" + std::string(1000, 'x');
  const std::string inside = message_text(message(TextId::outside_failure, {outside(hostile)}),
                                          Language::english);
  EXPECT_EQ(inside, shown(hostile));
  EXPECT_THAT(inside, EndsWith("…"));
  const std::string whole =
      message_text(message(TextId::outside_failure, {outside_whole(hostile)}), Language::english);
  EXPECT_EQ(whole, escaped(hostile));
}

TEST(MessageText, OwnAndInnerPartsInTheSameLanguage) {
  // The inner message carries no language of its own, so the Chinese words show that the outer
  // call's language was handed down.
  const Message said = message(TextId::outside_failure,
                               {inner(message(TextId::address_refused))});
  EXPECT_EQ(message_text(said, Language::chinese), "链接错误");
  EXPECT_EQ(message_text(message(TextId::outside_failure, {number(42)}), Language::english), "42");
}

}  // namespace
}  // namespace vget
