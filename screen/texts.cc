#include "screen/texts.h"

#include <array>
#include <cstddef>

namespace vget {
namespace {

using enum TextId;

constexpr Text kTexts[] = {
    // The job loop and the program's end. The first two are the same in both languages.
    {address_prompt, "请输入页面URL:", "请输入页面URL:"},
    {address_refused, "链接错误", "链接错误"},
    {outside_failure, "{0}", "{0}"},

    // What the screen shows during and after a job.

    // From a watch page to the segment list.

    // Storing segments and the join.

    // Fetching, decoding, decrypting.
};

constexpr bool in_order_of_ids() {
  if (std::size(kTexts) != static_cast<std::size_t>(TextId::count)) return false;
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    if (static_cast<std::size_t>(kTexts[i].id) != i) return false;
  }
  return true;
}
static_assert(in_order_of_ids(), "kTexts holds every TextId once, in the order of the enum");

}  // namespace

std::span<const Text> all_texts() { return kTexts; }

std::string_view words(TextId id, Language language) {
  const Text& text = kTexts[static_cast<std::size_t>(id)];
  return language == Language::chinese ? text.chinese : text.english;
}

}  // namespace vget
