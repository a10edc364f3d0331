// Linux: renameat2() with RENAME_NOREPLACE moves the file and refuses a taken name in one step.
// Some file systems do not take the flag (and a sandbox may refuse the call itself); a hard
// link is then made under the new name, which the system refuses as well when the name is
// taken, and the old name removed. Where there are no hard links either (FAT, exFAT, some
// network file systems), only a look at the name and then a rename remain.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/no_replace.h"

namespace vget {
namespace {

StepOutcome failed(int code) { return {std::error_code(code, std::generic_category()), false}; }

// The system or the file system does not do the step at all, as opposed to failing it here.
bool not_done_here(const StepOutcome& outcome) {
  const int code = outcome.error.value();
  return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EPERM;
}

StepOutcome in_one_step(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  return failed(errno);
}

StepOutcome by_hard_link(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return failed(errno);
  // The file is in place. Should the old name stay, it is a temporary name like any left by a
  // killed run, and the next job's clearing-up removes it.
  ::unlink(from.c_str());
  return {};
}

// The one way that leaves a moment between the look and the rename, in which a file put at
// `to` is replaced; what the program did everywhere before it had the ways above.
StepOutcome look_first(const std::string& from, const std::string& to) {
  struct stat seen = {};
  // When whether anything is there cannot be told, it counts as there.
  if (::lstat(to.c_str(), &seen) == 0 || errno != ENOENT) return failed(EEXIST);
  if (::rename(from.c_str(), to.c_str()) != 0) return failed(errno);
  return {};
}

}  // namespace

StepOutcome rename_without_replacing_once(const std::string& from, const std::string& to,
                                          NoReplaceWay first) {
  if (first == NoReplaceWay::one_step) {
    const StepOutcome moved = in_one_step(from, to);
    if (!moved.error || !not_done_here(moved)) return moved;
  }
  if (first != NoReplaceWay::look_first) {
    const StepOutcome linked = by_hard_link(from, to);
    if (!linked.error || !not_done_here(linked)) return linked;
  }
  return look_first(from, to);
}

}  // namespace vget
