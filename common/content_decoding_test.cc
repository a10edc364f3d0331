#include "common/content_decoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "screen/message_text.h"

namespace vget {
namespace {

using ::testing::HasSubstr;

// `data` compressed whole with zlib's window bits: 16 + 15 gzip, 15 zlib, -15 raw deflate.
std::string compressed(const std::string& data, int window_bits) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

constexpr int kGzip = 16 + MAX_WBITS;
constexpr int kZlib = MAX_WBITS;
constexpr int kRawDeflate = -MAX_WBITS;

// The body decoded in pieces of `size` bytes; the decoder's failure as "failed: <what>".
std::string decoded(std::string_view coding, std::string_view body, std::size_t size) {
  std::string out;
  try {
    ContentDecoder decoder(coding);
    for (std::size_t at = 0; at < body.size(); at += size) {
      decoder.piece(body.substr(at, size), [&out](std::string_view piece) { out.append(piece); });
    }
    decoder.end();
  } catch (const ContentDecodingError& e) {
    return std::string("failed: ") + message_text(e.said(), Language::english);
  }
  return out;
}

const std::string kText = "#EXTM3U\n#EXTINF:4.0,\nseg-1.ts\n#EXTINF:4.0,\nseg-2.ts\n";

struct BodyCase {
  const char* name;
  const char* coding;
  std::string body;
  std::string expected;  // the decoded body, or what the failure says
};

std::string cut(const std::string& whole, std::size_t keep) { return whole.substr(0, keep); }

std::string damaged(std::string whole, std::size_t at) {
  whole[at] = static_cast<char>(0xff);  // a reserved block type, or a broken check value
  return whole;
}

TEST(ContentDecoder, TakesOnlyAWholeStreamWhateverPiecesItArrivesIn) {
  const std::string gzip = compressed(kText, kGzip);
  const std::string zlib = compressed(kText, kZlib);
  const std::string raw = compressed(kText, kRawDeflate);
  const std::string twice = compressed(gzip, kGzip);
  const BodyCase cases[] = {
      {"gzip whole", "gzip", gzip, kText},
      {"x-gzip whole, any case", "X-Gzip", gzip, kText},
      {"zlib-wrapped deflate whole", "deflate", zlib, kText},
      {"raw deflate whole", "deflate", raw, kText},
      {"gzip over gzip whole", "gzip, gzip", twice, kText},
      {"identity among them", "identity, gzip,", gzip, kText},
      {"identity alone", "identity", kText, kText},
      {"no coding", "", kText, kText},
      {"nothing at all, labelled gzip", "gzip", "", ""},
      {"gzip cut in its trailer", "gzip", cut(gzip, gzip.size() - 1),
       "failed: the gzip-encoded body is cut short"},
      {"gzip cut mid-stream", "gzip", cut(gzip, gzip.size() / 2),
       "failed: the gzip-encoded body is cut short"},
      {"gzip cut in its header", "gzip", cut(gzip, 3), "failed: the gzip-encoded body is cut short"},
      {"zlib cut in its check value", "deflate", cut(zlib, zlib.size() - 1),
       "failed: the deflate-encoded body is cut short"},
      {"raw deflate cut", "deflate", cut(raw, raw.size() - 2),
       "failed: the deflate-encoded body is cut short"},
      {"deflate of one byte", "deflate", cut(zlib, 1),
       "failed: the deflate-encoded body is cut short"},
      {"inner gzip cut", "gzip, gzip", compressed(cut(gzip, gzip.size() - 4), kGzip),
       "failed: the gzip-encoded body is cut short"},
      {"gzip damaged", "gzip", damaged(gzip, 10), "failed: the gzip-encoded body is damaged"},
      {"gzip with a wrong check value", "gzip", damaged(gzip, gzip.size() - 6),
       "failed: the gzip-encoded body is damaged"},
      {"zlib damaged", "deflate", damaged(zlib, 2), "failed: the deflate-encoded body is damaged"},
      {"gzip followed by a byte", "gzip", gzip + "x",
       "failed: the gzip-encoded body has bytes after its end"},
      {"gzip followed by a second member", "gzip", gzip + gzip,
       "failed: the gzip-encoded body has bytes after its end"},
      {"zlib followed by a byte", "deflate", zlib + '\0',
       "failed: the deflate-encoded body has bytes after its end"},
      {"raw deflate followed by a byte", "deflate", raw + "x",
       "failed: the deflate-encoded body has bytes after its end"},
      {"an unknown coding", "br", gzip, "failed: unsupported content coding \"br\""},
      {"an unknown coding among known ones", "gzip, compress", gzip,
       "failed: unsupported content coding \"compress\""},
      {"more codings than are undone", "gzip, gzip, gzip, gzip, gzip, gzip", gzip,
       "failed: more than 5 content codings"},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t size = 1; size <= std::max<std::size_t>(c.body.size(), 1); ++size) {
      SCOPED_TRACE(size);
      const std::string got = decoded(c.coding, c.body, size);
      if (c.expected.rfind("failed: ", 0) == 0) {
        ASSERT_THAT(got, HasSubstr(c.expected));
      } else {
        ASSERT_EQ(got, c.expected);
      }
    }
  }
}

TEST(ContentDecoder, AnExpandingBodyComesOutInBoundedPiecesAndStopsWhenTheSinkThrows) {
  const std::string zeros(std::size_t{8} << 20, '\0');
  const std::string bomb = compressed(compressed(zeros, kGzip), kGzip);
  ASSERT_LT(bomb.size(), 20000u);
  ContentDecoder decoder("gzip, gzip");
  std::size_t taken = 0;
  std::size_t largest = 0;
  const auto sink = [&](std::string_view piece) {
    largest = std::max(largest, piece.size());
    taken += piece.size();
    if (taken >= (std::size_t{1} << 20)) throw std::length_error("enough");
  };
  EXPECT_THROW(decoder.piece(bomb, sink), std::length_error);
  EXPECT_LE(largest, std::size_t{64} << 10);
  EXPECT_LT(taken, (std::size_t{1} << 20) + (std::size_t{64} << 10));
}

}  // namespace
}  // namespace vget
