#include "store/iso_boxes.h"

#include <algorithm>

#include "common/http_fetch.h"

namespace vget {
namespace {

std::uint64_t big_endian(const char* bytes, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

bool printable(std::string_view type) {
  return std::all_of(type.begin(), type.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace

void IsoBoxes::take(std::string_view bytes,
                    const std::function<void(std::string_view type)>& box) {
  while (!bytes.empty()) {
    if (to_end_) return;
    if (left_ > 0) {
      // The box's contents: skipped, a piece at a time.
      const std::uint64_t skip = std::min<std::uint64_t>(left_, bytes.size());
      left_ -= skip;
      bytes.remove_prefix(static_cast<std::size_t>(skip));
      continue;
    }
    // Up to 8 bytes, then 8 more for a 64-bit size.
    const std::size_t wanted = header_size_ < 8 ? 8 : 16;
    const std::size_t n = std::min(wanted - header_size_, bytes.size());
    std::copy_n(bytes.data(), n, header_ + header_size_);
    header_size_ += n;
    bytes.remove_prefix(n);
    if (header_size_ < wanted) continue;
    const std::string_view type(header_ + 4, 4);
    const std::uint64_t size =
        header_size_ == 16 ? big_endian(header_ + 8, 8) : big_endian(header_, 4);
    // Text read as a box gives a size of a gigabyte or so: it fails here, at its first bytes.
    if (size > kMaxBodyBytes && (header_size_ == 16 || size != 1)) {
      throw NotBoxes("a box larger than any segment");
    }
    if (header_size_ == 8) {
      if (!printable(type)) throw NotBoxes("a box type that is not text");
      if (size == 1) continue;  // its 64-bit size follows
    }
    header_size_ = 0;
    if (size == 0) {
      to_end_ = true;
    } else if (size < wanted) {
      throw NotBoxes("a box smaller than its header");
    } else {
      left_ = size - wanted;
    }
    box(type);
  }
}

void IsoBoxes::end() const {
  if (to_end_) return;
  if (header_size_ > 0 || left_ > 0) throw NotBoxes("box sizes that do not add up to the end");
}

}  // namespace vget
