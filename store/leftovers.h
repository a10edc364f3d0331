// Clearing up after runs that ended without clearing up themselves (killed, crashed, a power
// cut): their temporary files would otherwise stay for good, as large as what they held.
#pragma once

#include <cstddef>
#include <string>

namespace vget {

// Removes every file in `dir` (ending in "/") that has this program's temporary name and that
// no running program is still writing (see FileClaim). Returns how many were removed. Never
// throws: a directory that is absent or cannot be read, or a file that cannot be removed, is
// passed over.
std::size_t remove_leftover_files(const std::string& dir) noexcept;

}  // namespace vget
