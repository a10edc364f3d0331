#include <windows.h>

#include "screen/language.h"

namespace vget {

Language user_language() {
  static const Language language =
      PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::chinese
                                                                : Language::english;
  return language;
}

}  // namespace vget
