// The box structure of ISO BMFF (MP4) bytes, read as they arrive: each box a 32-bit big-endian
// size and a four-character type, the size 1 followed by a 64-bit size, the size 0 meaning "to
// the end" (the last box only). Only the headers are looked at; no box is held.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vget {

// Bytes that cannot be a sequence of boxes; what() says why.
class NotBoxes : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IsoBoxes {
 public:
  // Takes the next bytes; calls `box` with each box's type once its header is whole. Throws
  // NotBoxes for a header that no box has: a type that is not printable ASCII, a size smaller
  // than its header or larger than any body a fetch takes (kMaxBodyBytes).
  void take(std::string_view bytes, const std::function<void(std::string_view type)>& box);
  // The bytes have ended: throws NotBoxes unless they ended where a box did.
  void end() const;

 private:
  char header_[16] = {};
  std::size_t header_size_ = 0;
  std::uint64_t left_ = 0;  // of the current box, once its header is whole
  bool to_end_ = false;
};

}  // namespace vget
