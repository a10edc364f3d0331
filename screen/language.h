// The language of every line the program writes: Chinese where the system's language is
// Chinese, English otherwise (and where the environment says nothing).
#pragma once

#include <string_view>

namespace vget {

enum class Language { english, chinese };

// From a locale name as the environment gives it ("zh_CN.UTF-8", "zh_TW", "C", "en_US").
Language language_of_locale(std::string_view name);

// The user's language, read from the system once (per platform: LC_ALL, LC_MESSAGES, LANG on
// Linux, the first one set counting; the user's UI language on Windows).
Language user_language();

}  // namespace vget
