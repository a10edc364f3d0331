// Why a watch page could not be resolved: the page or a playlist lacks what the job needs.
#pragma once

#include "common/message.h"

namespace vget {

// Said in one line: the address, then what was missing there.
class ResolveError : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace vget
