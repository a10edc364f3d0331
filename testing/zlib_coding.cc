/*
 * Drives zlib's deflate over one stream that lives as long as its compressor object, turning each
 * piece of input into whatever output zlib gives for it. The window bits chosen at construction
 * fix the wrapper, and the flush given with a piece decides how its output ends. Once finished, a
 * stream takes no more input, not even an empty piece.
 */
#include "testing/zlib_coding.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace vget::testing {

struct ZlibCompressor::State {
  // Zeroed because deflateInit2 reads the allocator fields, where null selects zlib's own. zlib
  // also keeps a pointer back to this struct, so it must stay at one address.
  z_stream z{};
  bool finished = false;
};

int coding_window_bits(std::string_view coding) {
  // The match is exact: "GZIP" throws.
  if (coding == "gzip") return kGzipWindow;
  if (coding == "deflate") return kZlibWindow;
  throw std::invalid_argument("zlib coding: unknown content coding \"" + std::string(coding) +
                              "\"");
}

ZlibCompressor::ZlibCompressor(int window_bits) : state_(std::make_unique<State>()) {
  if (deflateInit2(&state_->z, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 9,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib coding: deflateInit2 failed");
  }
}

ZlibCompressor::~ZlibCompressor() { deflateEnd(&state_->z); }

std::string ZlibCompressor::add(std::string_view data, ZlibFlush flush) {
  if (state_->finished) throw std::runtime_error("zlib coding: the stream is finished");
  z_stream& z = state_->z;
  std::string out;
  char buffer[1 << 16];
  // zlib counts input in uInt: a larger piece goes in slices, the flush only with the last.
  constexpr std::size_t kSlice = std::size_t{1} << 30;
  // 2.5 GiB go in as 1, 1 and 0.5 GiB, with the flush on the third. Empty data still passes once,
  // so add("", finish) can end a stream.
  do {
    const std::size_t n = std::min(data.size(), kSlice);
    const bool last = n == data.size();
    const int mode = !last || flush == ZlibFlush::none ? Z_NO_FLUSH
                     : flush == ZlibFlush::full        ? Z_FULL_FLUSH
                                                       : Z_FINISH;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(n);
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      rc = deflate(&z, mode);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("zlib coding: deflate failed");
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    if (mode == Z_FINISH && rc != Z_STREAM_END) {
      throw std::runtime_error("zlib coding: deflate did not finish");
    }
    data.remove_prefix(n);
  } while (!data.empty());
  state_->finished = flush == ZlibFlush::finish;
  return out;
}

std::string zlib_compressed(std::string_view data, int window_bits, ZlibFlush end) {
  ZlibCompressor compressor(window_bits);
  // The compressor ends here, so with ZlibFlush::none the bytes zlib still holds back are dropped.
  return compressor.add(data, end);
}

}  // namespace vget::testing
