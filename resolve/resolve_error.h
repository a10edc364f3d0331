// Why a watch page could not be resolved: the page or a playlist lacks what the job needs.
#pragma once

#include <stdexcept>

namespace vget {

// what() is one line: the address, then what was missing there.
class ResolveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vget
