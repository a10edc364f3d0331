// UTF-8, the program's text everywhere, to and from the UTF-16 that Windows' wide functions take
// (consoles, titles). Windows only (utf16_windows.cc).
#pragma once

#include <string>
#include <string_view>

namespace vget {

std::wstring utf16_from_utf8(std::string_view text);
std::string utf8_from_utf16(std::wstring_view wide);

}  // namespace vget
