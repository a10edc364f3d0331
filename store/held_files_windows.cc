// Windows refuses to rename or remove a file that another program has open without sharing
// deletion: ERROR_SHARING_VIOLATION, or ERROR_ACCESS_DENIED for some holders; and to open one
// without sharing deletion while another program has it open for deletion. Access is also
// denied, for good, for a read-only file or a directory in the way; those are not retried.
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "store/held_files.h"
#include "store/held_files_windows.h"
#include "store/working_tree.h"

namespace vget {

bool held_for_now(DWORD code, const std::filesystem::path& path) {
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return true;
  if (code != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ||
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

std::error_code held_error(DWORD code) {
  return std::make_error_code(code == ERROR_ACCESS_DENIED ? std::errc::permission_denied
                                                          : std::errc::device_or_resource_busy);
}

StepOutcome rename_once(const std::string& from, const std::string& to) {
  const std::filesystem::path source = fs_path(from);
  const std::filesystem::path target = fs_path(to);
  StepOutcome outcome;
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return outcome;
  const DWORD code = GetLastError();
  if (held_for_now(code, source) && held_for_now(code, target)) {
    outcome.held = true;
    outcome.error = held_error(code);
    return outcome;
  }
  // Any other failure is described as the standard library describes it.
  std::filesystem::rename(source, target, outcome.error);
  return outcome;
}

StepOutcome remove_once(const std::string& path) {
  const std::filesystem::path file = fs_path(path);
  StepOutcome outcome;
  if (DeleteFileW(file.c_str())) return outcome;
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return outcome;
  if (held_for_now(code, file)) {
    outcome.held = true;
    outcome.error = held_error(code);
    return outcome;
  }
  std::filesystem::remove(file, outcome.error);
  return outcome;
}

StepOutcome open_once(std::ofstream& out, const std::string& path) {
  const std::filesystem::path file = fs_path(path);
  StepOutcome outcome;
  SetLastError(ERROR_SUCCESS);
  out.open(file, std::ios::binary | std::ios::trunc);
  if (out.is_open()) return outcome;
  // The C runtime's open leaves the system's error in place.
  const DWORD code = GetLastError();
  outcome.held = held_for_now(code, file);
  outcome.error = outcome.held ? held_error(code) : std::make_error_code(std::errc::io_error);
  return outcome;
}

}  // namespace vget
