// The segment file name taken from a segment address. Input: the address.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "store/ts_name.h"

namespace vget::fuzz {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits starting at `at`, then ".ts": the name, or nothing.
std::optional<std::string> digits_and_suffix(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_digit(text[end])) ++end;
  if (end == at || !starts_at(text, end, ".ts")) return std::nullopt;
  return std::string(text.substr(at, end - at)) + ".ts";
}

// The rules in words, one start position after another (valid UTF-8 only: "five characters"
// counts code points).
std::optional<std::string> naive_tsname(std::string_view url) {
  const std::size_t slash = url.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
  const bool dashed = last.find("p-") != std::string_view::npos;
  for (std::size_t start = 0; start < last.size(); ++start) {
    if (dashed) {
      if (!starts_at(last, start, "p-")) continue;
      std::size_t at = start + 2;
      bool five = true;
      for (int k = 0; k < 5 && five; ++k) {
        if (at >= last.size() || last[at] == '\n') {
          five = false;
        } else {
          at += char_length(last, at);
        }
      }
      if (!five) continue;
      if (auto name = digits_and_suffix(last, at)) return name;
    } else {
      if (last[start] != 'p') continue;
      if (auto name = digits_and_suffix(last, start + 1)) return name;
    }
  }
  return std::nullopt;
}

}  // namespace
}  // namespace vget::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vget;
  using namespace vget::fuzz;
  const std::string_view url = as_text(data, size);
  const std::optional<std::string> name = tsname_from_url(url);

  if (name) {
    // Digits followed by ".ts", found as they are in the text after the last "/".
    FUZZ_CHECK(name->size() > 3);
    FUZZ_CHECK(name->substr(name->size() - 3) == ".ts");
    for (std::size_t i = 0; i + 3 < name->size(); ++i) FUZZ_CHECK(is_digit((*name)[i]));
    const std::size_t slash = url.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
    // Led by a "p" (plain rule), or at least seven bytes after the first "p-" (dashed rule:
    // "p-" and five characters). The same text may also occur earlier, so search from there.
    const std::size_t dash = last.find("p-");
    if (dash == std::string_view::npos) {
      FUZZ_CHECK(last.find("p" + *name) != std::string_view::npos);
    } else {
      FUZZ_CHECK(last.find(*name, dash + 7) != std::string_view::npos);
    }
  }
  // Only a name in the last part counts: what comes before the last "/" never changes it.
  const std::size_t slash = url.rfind('/');
  if (slash != std::string_view::npos) {
    FUZZ_CHECK(tsname_from_url(url.substr(slash)) == name);
    FUZZ_CHECK(tsname_from_url(url.substr(slash + 1)) == name);
  }
  // Addresses are text from a validated playlist; on such text the rules decide exactly.
  if (reference_valid(url)) FUZZ_CHECK(name == naive_tsname(url));
  return 0;
}
