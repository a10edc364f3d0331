#include "screen/language.h"

namespace vget {

Language language_of_locale(std::string_view name) {
  // "zh", "zh_CN.UTF-8", "zh_TW.Big5", "zh_HK@..." all say Chinese; anything else is English.
  const bool chinese = name.substr(0, 2) == "zh" && (name.size() == 2 || name[2] == '_' ||
                                                     name[2] == '.' || name[2] == '@' ||
                                                     name[2] == '-');
  return chinese ? Language::chinese : Language::english;
}

}  // namespace vget
