// Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING refuses a taken name in the same step
// as the move, on every file system.
#include <windows.h>

#include "store/held_files_windows.h"
#include "store/no_replace.h"
#include "store/working_tree.h"

namespace vget {

StepOutcome rename_without_replacing_once(const std::string& from, const std::string& to,
                                          NoReplaceWay /*first*/) {
  const std::filesystem::path source = fs_path(from);
  const std::filesystem::path target = fs_path(to);
  if (MoveFileExW(source.c_str(), target.c_str(), 0)) return {};
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
    return {std::make_error_code(std::errc::file_exists), false};
  }
  if (held_for_now(code, source)) return {held_error(code), true};
  return {std::error_code(static_cast<int>(code), std::system_category()), false};
}

}  // namespace vget
