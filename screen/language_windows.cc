#include <windows.h>

#include "screen/language.h"

namespace vget {

Language user_language() {
  // The UI language (Settings' display language), not the user locale: the locale is the
  // regional format, often Chinese on a machine whose menus a person reads in English. Wine
  // derives the UI language from LC_ALL, LC_MESSAGES or LANG, as the C library does for
  // messages on Linux.
  static const Language language =
      PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::chinese
                                                                : Language::english;
  return language;
}

}  // namespace vget
