// Putting a file under a name only while nothing is there, in the same step as the rename
// wherever the file system allows: a look at the name followed by a rename would replace
// whatever another program (another instance finishing the same video, say) put there in
// between.
#pragma once

#include <string>

#include "store/held_files.h"

namespace vget {

// Renames `from` to `to` unless something is at `to` (a file, a link, a directory), which then
// stays as it was: the error is std::errc::file_exists, and `from` stays too. Tries again while
// another program holds the file, as rename_file does (held_files.h). Never throws.
StepOutcome rename_without_replacing(const std::string& from, const std::string& to) noexcept;

// The ways it is done on Linux, in the order they are tried, each only where the system or the
// file system refuses the one before (see no_replace_posix.cc). Windows has one way, which
// every file system there takes, and it does not look at these.
enum class NoReplaceWay { one_step, hard_link, look_first };

// One try, starting at `first`: a seam, so that tests see the later ways at work as a file
// system without the earlier ones makes the program use them.
StepOutcome rename_without_replacing_once(const std::string& from, const std::string& to,
                                          NoReplaceWay first = NoReplaceWay::one_step);

}  // namespace vget
