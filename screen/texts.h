// The program's own texts, each in English and in Chinese, side by side in one table.
#pragma once

#include <span>
#include <string_view>

#include "common/text_id.h"
#include "screen/language.h"

namespace vget {

// {0}, {1}, ... stand for the message's parts, in either language in the order its words need.
struct Text {
  TextId id;
  std::string_view english;
  std::string_view chinese;
};

// Every text, in the order of TextId.
std::span<const Text> all_texts();

std::string_view words(TextId id, Language language);

}  // namespace vget
