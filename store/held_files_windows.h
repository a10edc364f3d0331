// Windows only: how a failed step on a file tells that another program holds it for now
// (see held_files_windows.cc), for every step that tries again while it does.
#pragma once

#include <windows.h>

#include <filesystem>
#include <system_error>

namespace vget {

// Whether the system's error `code` for a step on `path` means that another program holds
// the file for now, and the error such a step then reports.
bool held_for_now(DWORD code, const std::filesystem::path& path);
std::error_code held_error(DWORD code);

}  // namespace vget
