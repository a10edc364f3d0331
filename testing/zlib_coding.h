// Compressed bodies as a server sends them: gzip, zlib-wrapped or raw deflate, whole, cut short
// after a full flush, or made piece by piece when the data is too large to hold at once.
// zlib here is the tests' own compressor; the program's decoder is checked against it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vget::testing {

// zlib's window bits for each wrapper around the deflate blocks.
inline constexpr int kGzipWindow = 16 + 15;
inline constexpr int kZlibWindow = 15;  // what HTTP calls "deflate"
inline constexpr int kRawDeflateWindow = -15;

// The window bits for an HTTP content coding, "gzip" or "deflate"; std::invalid_argument for
// any other.
int coding_window_bits(std::string_view coding);

// How a piece ends. `full`: the blocks so far are ended on a byte boundary and the state is
// reset, so the bytes decode to everything given and then simply stop, as a stream cut there
// does (raw blocks so flushed also stand alone: repeating them repeats the data). `finish`:
// the final block and the wrapper's trailer.
enum class ZlibFlush { none, full, finish };

// A compressed stream made piece by piece (at the best compression, so that a test's "bomb"
// stays small).
class ZlibCompressor {
 public:
  explicit ZlibCompressor(int window_bits);
  ~ZlibCompressor();
  ZlibCompressor(const ZlibCompressor&) = delete;
  ZlibCompressor& operator=(const ZlibCompressor&) = delete;

  // Compresses `data` and returns the bytes made so far (zlib may hold some back until a
  // flush). Throws std::runtime_error if zlib fails or after the stream was finished.
  std::string add(std::string_view data, ZlibFlush flush = ZlibFlush::none);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `data` compressed from a fresh state in one piece, ended as `end` says.
std::string zlib_compressed(std::string_view data, int window_bits,
                            ZlibFlush end = ZlibFlush::finish);

}  // namespace vget::testing
