/*
 * Turns a byte count into a message part.
 */
#include "resolve/byte_size.h"

namespace vget {

MessagePart byte_size(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // Zero would divide evenly too, so it is sent on to bytes.
  if (bytes != 0 && bytes % kMiB == 0) {
    return inner(message(TextId::size_mebibytes, {number(bytes / kMiB)}));
  }
  return inner(message(TextId::size_bytes, {number(bytes)}));
}

}  // namespace vget
