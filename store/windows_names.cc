#include "store/windows_names.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vget {
namespace {

// Names that open a device instead of a file, in any letter case and with any extension.
// COM and LPT also take the superscript digits 1-3.
bool is_reserved_device(std::string_view base) {
  std::string upper;
  for (char c : base) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  static constexpr std::array<std::string_view, 6> kWhole = {"CON", "PRN", "AUX", "NUL",
                                                              "CONIN$", "CONOUT$"};
  if (std::find(kWhole.begin(), kWhole.end(), upper) != kWhole.end()) return true;
  if (upper.size() < 4 || (!upper.starts_with("COM") && !upper.starts_with("LPT"))) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  return digit == "\xc2\xb9" || digit == "\xc2\xb2" || digit == "\xc2\xb3";  // ¹ ² ³
}

}  // namespace

std::optional<Message> windows_name_problem(std::string_view name) {
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return message(TextId::windows_control_character);
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return message(TextId::windows_reserved_character, {outside(std::string(1, c))});
    }
  }
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
    return message(TextId::windows_final_dot);
  }
  // The device is named by the part before the first dot, blanks before that dot ignored.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  if (is_reserved_device(base)) {
    return message(TextId::windows_device_name, {outside(base)});
  }
  return std::nullopt;
}

}  // namespace vget
