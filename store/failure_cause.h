// Why something a step relied on failed, as a part of the step's own message: the program's
// message when it is one, else the library's or the system's words as outside text.
#pragma once

#include <exception>

#include "common/http_fetch.h"
#include "common/message.h"

namespace vget {

inline Message cause_of(const std::exception& e) {
  if (const auto* failure = dynamic_cast<const Failure*>(&e)) return failure->said();
  return message(TextId::outside_failure, {outside(e.what())});
}

// A fetch's cause without its address: the line it goes into names the address itself.
inline const Message& fetch_cause(const FetchError& e) { return e.cause(); }

}  // namespace vget
