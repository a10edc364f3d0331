/*
 * Turns a problem with the last component of a path into a Failure that names the whole path.
 */
#include "store/output_name.h"

#include "common/message.h"
#include "store/windows_names.h"

namespace vget {

void check_output_name(const std::string& path) {
  // Only '/' separates, so a backslash stays in the checked name; "out/a.mp4" gives "a.mp4".
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const auto problem = windows_name_problem(name)) {
    throw Failure(message(TextId::cannot_create_because, {outside(path), inner(*problem)}));
  }
}

}  // namespace vget
