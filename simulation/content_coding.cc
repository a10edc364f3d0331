/*
 * Compresses a string with zlib in one deflate call, as a gzip or zlib stream. Both encoding
 * functions build a Deflater of their own and feed it once; the flush mode decides the ending:
 * Z_FINISH writes the stream's trailer, Z_FULL_FLUSH stops on a byte boundary without one.
 */
#include "simulation/content_coding.h"

#include <zlib.h>

#include <stdexcept>

namespace vget::simulation {
namespace {

class Deflater {
 public:
  explicit Deflater(const std::string& coding) {
    // 16 added to the window bits makes zlib write a gzip wrapper; a coding other than "gzip" gets
    // the zlib wrapper.
    const int window_bits = coding == "gzip" ? 16 + MAX_WBITS : MAX_WBITS;
    if (deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("simulation: deflateInit2 failed");
    }
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Codes `piece` and flushes as `flush` says; returns the bytes made.
  std::string feed(const char* piece, std::size_t n, int flush) {
    std::string out(deflateBound(&z_, static_cast<uLong>(n)) + 64, '\0');
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece));
    z_.avail_in = static_cast<uInt>(n);
    z_.next_out = reinterpret_cast<Bytef*>(out.data());
    z_.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z_, flush);
    // Only a finishing call ends in Z_STREAM_END. Input left over would mean the buffer was too
    // small, as there is no second call to take the rest.
    if (rc != (flush == Z_FINISH ? Z_STREAM_END : Z_OK) || z_.avail_in != 0) {
      throw std::runtime_error("simulation: deflate failed");
    }
    out.resize(out.size() - z_.avail_out);
    return out;
  }

 private:
  z_stream z_{};
};

}  // namespace

std::string encode(const std::string& body, const std::string& coding) {
  Deflater d(coding);
  return d.feed(body.data(), body.size(), Z_FINISH);
}

std::string encode_cut(const std::string& body, const std::string& coding, std::size_t keep) {
  Deflater d(coding);
  return d.feed(body.data(), keep, Z_FULL_FLUSH);
}

}  // namespace vget::simulation
