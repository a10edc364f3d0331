/*
 * Checks that decoding gives the same outcome however a body is split, and that a body is accepted
 * only when its streams end with it. The helper drives a ContentDecoder in the order it needs
 * (construction, pieces, then end) and turns success or failure into one string, so a single table
 * can hold both outcomes. A separate test feeds a tiny, doubly compressed body that expands hugely
 * and has the sink throw part way.
 */
#include "common/content_decoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "screen/message_text.h"
#include "testing/zlib_coding.h"

namespace vget {
namespace {

using ::testing::HasSubstr;

using testing::kGzipWindow;
using testing::kRawDeflateWindow;
using testing::kZlibWindow;
using testing::zlib_compressed;

// The body decoded in pieces of `size` bytes; the decoder's failure as "failed: <what>".
std::string decoded(std::string_view coding, std::string_view body, std::size_t size) {
  std::string out;
  try {
    // Constructed inside the try because an unsupported coding, or too many of them, throws here
    // before a byte is fed.
    ContentDecoder decoder(coding);
    // An empty body never enters the loop, so end() sees stages that were never fed and accepts
    // it.
    for (std::size_t at = 0; at < body.size(); at += size) {
      decoder.piece(body.substr(at, size), [&out](std::string_view piece) { out.append(piece); });
    }
    decoder.end();
  } catch (const ContentDecodingError& e) {
    // Whatever the sink had already collected is dropped, so a failed body never compares equal to
    // its partial text.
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

// Index 10 is just past gzip's fixed header and index 2 just past zlib's, so 0xff there sets both
// block type bits. Index size - 6 falls in gzip's CRC-32, since the 8-byte trailer is four bytes
// of CRC, then four of length.
std::string damaged(std::string whole, std::size_t at) {
  whole[at] = static_cast<char>(0xff);  // a reserved block type, or a broken check value
  return whole;
}

TEST(ContentDecoder, TakesOnlyAWholeStreamWhateverPiecesItArrivesIn) {
  const std::string gzip = zlib_compressed(kText, kGzipWindow);
  const std::string zlib = zlib_compressed(kText, kZlibWindow);
  const std::string raw = zlib_compressed(kText, kRawDeflateWindow);
  const std::string twice = zlib_compressed(gzip, kGzipWindow);
  // In "inner gzip cut" the outer stream is whole and ends properly; only end() looking at the
  // second stage finds the four missing trailer bytes.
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
      {"inner gzip cut", "gzip, gzip", zlib_compressed(cut(gzip, gzip.size() - 4), kGzipWindow),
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
    // Size 1 makes the decoder hold back deflate's first byte until the second comes; the largest
    // size gives the body in one call. The lower bound of 1 lets an empty body run once.
    for (std::size_t size = 1; size <= std::max<std::size_t>(c.body.size(), 1); ++size) {
      SCOPED_TRACE(size);
      const std::string got = decoded(c.coding, c.body, size);
      if (c.expected.rfind("failed: ", 0) == 0) {
        // A substring match, because the decoder can add zlib's own words to the message for a
        // damaged stream.
        ASSERT_THAT(got, HasSubstr(c.expected));
      } else {
        ASSERT_EQ(got, c.expected);
      }
    }
  }
}

TEST(ContentDecoder, AnExpandingBodyComesOutInBoundedPiecesAndStopsWhenTheSinkThrows) {
  const std::string zeros(std::size_t{8} << 20, '\0');
  const std::string bomb = zlib_compressed(zlib_compressed(zeros, kGzipWindow), kGzipWindow);
  // Confirms that the input really is small, so the size seen by the sink comes from expansion
  // alone.
  ASSERT_LT(bomb.size(), 20000u);
  ContentDecoder decoder("gzip, gzip");
  std::size_t taken = 0;
  std::size_t largest = 0;
  const auto sink = [&](std::string_view piece) {
    largest = std::max(largest, piece.size());
    taken += piece.size();
    if (taken >= (std::size_t{1} << 20)) throw std::length_error("enough");
  };
  // The exception has to travel out through the feed calls of both stages unchanged.
  EXPECT_THROW(decoder.piece(bomb, sink), std::length_error);
  EXPECT_LE(largest, std::size_t{64} << 10);
  // Before the last piece the total was below 1 MiB, and that piece adds at most 64 KiB, so the
  // sum stays under 1,114,112 bytes.
  EXPECT_LT(taken, (std::size_t{1} << 20) + (std::size_t{64} << 10));
}

}  // namespace
}  // namespace vget
