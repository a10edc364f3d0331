#include "screen/texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vget {
namespace {

std::multiset<std::string> placeholders(std::string_view text) {
  std::multiset<std::string> found;
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '{' && text[i + 2] == '}') found.insert(std::string(text.substr(i, 3)));
  }
  return found;
}

// Whether a text has words of its own: letters outside its placeholders.
bool has_words(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}') {
      i += 2;
    } else if ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')) {
      return true;
    }
  }
  return false;
}

bool has_chinese(std::string_view text) {
  // A lead byte of U+4E00..U+9FFF (E4..E9) or of the full-width punctuation (EF BC).
  for (unsigned char c : text) {
    if (c >= 0xe4 && c <= 0xe9) return true;
  }
  return false;
}

TEST(Texts, EveryTextHasBothLanguagesWithTheSameParts) {
  for (const Text& text : all_texts()) {
    SCOPED_TRACE(static_cast<int>(text.id));
    EXPECT_FALSE(text.english.empty());
    EXPECT_FALSE(text.chinese.empty());
    EXPECT_EQ(placeholders(text.english), placeholders(text.chinese));
    // Words in the English column are English; the Chinese column is Chinese, unless the text
    // is nothing but its parts (and the marks between them).
    const bool only_parts = !has_words(text.english);
    if (text.id == TextId::address_prompt || text.id == TextId::address_refused) continue;
    if (only_parts) continue;
    EXPECT_FALSE(has_chinese(text.english)) << text.english;
    EXPECT_TRUE(has_chinese(text.chinese)) << text.chinese;
  }
}

TEST(Texts, TheTwoFixedTextsAreTheSameInBothLanguages) {
  for (const Language language : {Language::english, Language::chinese}) {
    EXPECT_EQ(words(TextId::address_prompt, language), "请输入页面URL:");
    EXPECT_EQ(words(TextId::address_refused, language), "链接错误");
  }
}

TEST(Language, OfLocaleNames) {
  const struct {
    const char* name;
    Language language;
  } cases[] = {
      {"zh_CN.UTF-8", Language::chinese}, {"zh_TW.Big5", Language::chinese},
      {"zh", Language::chinese},          {"zh_HK@stroke", Language::chinese},
      {"C", Language::english},           {"C.UTF-8", Language::english},
      {"POSIX", Language::english},       {"en_US.UTF-8", Language::english},
      {"zhx", Language::english},         {"", Language::english},
      {"de_DE", Language::english},
  };
  for (const auto& c : cases) EXPECT_EQ(language_of_locale(c.name), c.language) << c.name;
}

}  // namespace
}  // namespace vget
