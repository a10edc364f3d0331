#include <string>
#include <system_error>

#include "store/working_tree.h"

namespace vget {
namespace {

// Below this many characters a full path works with every Windows file function (a directory's
// path must leave room for an 8.3 name under MAX_PATH).
constexpr std::size_t kPlainPathLimit = 248;

}  // namespace

// The UTF-8 text becomes UTF-16 directly (never through the ANSI code page). A path that would
// be too long for the plain Win32 form is made absolute and given the "\\?\" prefix, which
// lifts the limit whether or not long paths are enabled on the machine.
std::filesystem::path fs_path(const std::string& utf8) {
  std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error || full.native().size() < kPlainPathLimit) return path;
  std::wstring text = full.native();
  if (text.starts_with(LR"(\\?\)")) return full;
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  if (text.starts_with(LR"(\\)")) return std::filesystem::path(LR"(\\?\UNC\)" + text.substr(2));
  return std::filesystem::path(LR"(\\?\)" + text);
}

}  // namespace vget
