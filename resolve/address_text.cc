/*
 * Cuts an address after its last slash with one backward search and returns a copy.
 */
#include "resolve/address_text.h"

namespace vget {

std::string through_last_slash(std::string_view address) {
  const std::size_t slash = address.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(address.substr(0, slash + 1));
}

}  // namespace vget
