#include <cstdlib>

#include "screen/language.h"

namespace vget {
namespace {

Language language_from_environment() {
  // The order the C library reads them in for messages: the first one set decides.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return language_of_locale(value);
  }
  return Language::english;
}

}  // namespace

Language user_language() {
  static const Language language = language_from_environment();
  return language;
}

}  // namespace vget
