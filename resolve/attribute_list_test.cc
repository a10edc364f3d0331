#include "resolve/attribute_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "testing/ascii_escaped.h"

namespace vget {
namespace {

using ::testing::ElementsAreArray;

struct ListCase {
  std::string list;
  // Each attribute as NAME=[plain] or NAME="quoted"; nothing: not an attribute list.
  std::optional<std::vector<std::string>> read;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << testing::ascii_escaped(c.list); }

class AttributeListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(AttributeListTest, ReadsEachAttributeAsWrittenOrRefusesTheList) {
  std::vector<std::string> read;
  const bool readable =
      read_attribute_list(GetParam().list, [&](std::string_view name, AttributeValue value) {
        read.push_back(std::string(name) + (value.quoted ? "=\"" : "=[") + std::string(value.text) +
                       (value.quoted ? "\"" : "]"));
      });
  ASSERT_EQ(readable, GetParam().read.has_value()) << "read so far: " << read.size();
  if (readable) {
    EXPECT_THAT(read, ElementsAreArray(*GetParam().read));
  }
}

using V = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeListTest,
    ::testing::Values(ListCase{"METHOD=AES-128,URI=\"k.key\",IV=0x0A",
                               V{"METHOD=[AES-128]", "URI=\"k.key\"", "IV=[0x0A]"}},
                      ListCase{"URI=\"a,b=c\",X=1",
                               V{"URI=\"a,b=c\"", "X=[1]"}},           // commas in a quoted string
                      ListCase{"A=1,A=2", V{"A=[1]", "A=[2]"}},        // duplicates both handed on
                      ListCase{"URI=\"\",B=", V{"URI=\"\"", "B=[]"}},  // empty values
                      ListCase{"METHOD=NONE\r", V{"METHOD=[NONE]"}},   // a CRLF line end
                      ListCase{"", V{}},
                      // Blanks as servers write them: around commas, at either end, tabs too.
                      ListCase{"METHOD=AES-128, URI=\"../k.bin\", IV=0X10ef",
                               V{"METHOD=[AES-128]", "URI=\"../k.bin\"", "IV=[0X10ef]"}},
                      ListCase{" \tA=1 \t,\tB=\"x y\" ,C=2 \t\r",
                               V{"A=[1]", "B=\"x y\"", "C=[2]"}},
                      ListCase{" \t", V{}},
                      ListCase{"A=1, ,B=2", std::nullopt},       // an item of blanks only
                      ListCase{"A=1, \t", std::nullopt},         // a comma, then blanks to the end
                      ListCase{"URI=\"k\" x", std::nullopt},     // text after a quote and a blank
                      ListCase{"URI=\"k.key", std::nullopt},     // unterminated quote
                      ListCase{"URI=\"k\"x,A=1", std::nullopt},  // text after the closing quote
                      ListCase{"URI=k\"ey\"", std::nullopt},     // a quote inside a plain value
                      ListCase{"METHOD", std::nullopt},          // no "="
                      ListCase{"=1", std::nullopt},              // no name
                      ListCase{"method=NONE", std::nullopt},     // names are upper case
                      ListCase{"A B=1", std::nullopt},           // a blank in a name
                      ListCase{"A=1,,B=2", std::nullopt},        // an empty item
                      ListCase{"A=1,", std::nullopt}));          // a comma at the end

TEST(AttributeList, ReadsAHugeQuotedValueAsAViewIntoTheList) {
  const std::string list = "URI=\"" + std::string(std::size_t{8} << 20, 'u') + "\",IV=0x1";
  std::string_view uri;
  ASSERT_TRUE(read_attribute_list(list, [&](std::string_view name, AttributeValue value) {
    if (name == "URI") uri = value.text;
  }));
  EXPECT_EQ(uri.data(), list.data() + 5);
  EXPECT_EQ(uri.size(), std::size_t{8} << 20);
}

}  // namespace
}  // namespace vget
