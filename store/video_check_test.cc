#include "store/video_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "store/test_files.h"

namespace vget {
namespace {

// What became of a body fed in pieces of `piece_size`.
struct Outcome {
  std::string stored;
  std::optional<std::string> refused;  // NotVideo's what()
  std::string first_bytes;
  std::uint64_t dropped = 0;
  bool failed_before_end = false;
};

Outcome run(VideoFormat format, const std::string& body, std::size_t piece_size,
            bool allow_prefix = true) {
  Outcome outcome;
  SegmentVideoCheck check(format, allow_prefix);
  const auto store = [&](std::string_view bytes) { outcome.stored.append(bytes); };
  bool ended = false;
  try {
    for (std::size_t at = 0; at < body.size(); at += piece_size) {
      check.piece(std::string_view(body).substr(at, piece_size), store);
    }
    ended = true;
    check.end(store);
    outcome.dropped = check.dropped_prefix_bytes();
  } catch (const NotVideo& e) {
    outcome.refused = e.what();
    outcome.first_bytes = e.first_bytes();
    outcome.failed_before_end = !ended;
  }
  return outcome;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 draw(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(draw());
  return bytes;
}

std::string png_header() {
  // The signature and a whole IHDR chunk (its CRC last), as a 1x1 picture starts.
  return std::string(
      "\x89PNG\r\n\x1a\n"
      "\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89",
      33);
}

std::string jpeg_start() {
  std::string start("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
  // Bytes that are the sync byte, but never 188 apart.
  for (int i = 0; i < 300; ++i) start.push_back(i % 100 == 0 ? '\x47' : 'J');
  return start;
}

const std::size_t kPieceSizes[] = {1, 7, 188, 1000, 1 << 20};

TEST(VideoCheck, TsPacketsAndFragmentsAreStoredWholeInAnyPieces) {
  struct Case {
    const char* name;
    VideoFormat format;
    std::string body;
  };
  const std::string mdat64 = std::string("\0\0\0\x01mdat\0\0\0\0\0\0\0\x18", 16) + "12345678";
  const Case cases[] = {
      {"one packet", VideoFormat::ts, ts_packets(1)},
      {"three packets", VideoFormat::ts, ts_packets(3)},
      {"many packets", VideoFormat::ts, ts_packets(2000)},
      {"fragment", VideoFormat::fmp4, fmp4_fragment()},
      {"two fragments", VideoFormat::fmp4, fmp4_fragment(100) + fmp4_fragment(70000)},
      {"64-bit box size", VideoFormat::fmp4, iso_box("moof", "") + mdat64},
      {"last box to the end", VideoFormat::fmp4,
       iso_box("moof", "") + std::string("\0\0\0\0mdat", 8) + std::string(999, 'm')},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece_size : kPieceSizes) {
      const Outcome o = run(c.format, c.body, piece_size);
      EXPECT_EQ(o.refused, std::nullopt) << c.name << " in pieces of " << piece_size;
      EXPECT_TRUE(o.stored == c.body) << c.name << " in pieces of " << piece_size;
      EXPECT_EQ(o.dropped, 0u) << c.name;
    }
  }
}

// Some sites put an image's header before every TS segment: the packets start where several
// line up, within the first 8 KiB, and only they are stored.
TEST(VideoCheck, APrefixBeforeTheTsPacketsIsDroppedAndCounted) {
  struct Case {
    const char* name;
    std::string prefix;
    std::string packets;
  };
  const Case cases[] = {
      {"png header", png_header(), ts_packets(50)},
      {"jpeg start with stray sync bytes", jpeg_start(), ts_packets(50)},
      {"junk up to the limit", random_bytes(kMaxTsPrefixBytes - 1, 3), ts_packets(10)},
      // "GIF..." starts with the sync byte; the packets still start after it.
      {"gif header", "GIF89a\x01\0\x01\0", ts_packets(8)},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece_size : kPieceSizes) {
      const Outcome o = run(VideoFormat::ts, c.prefix + c.packets, piece_size);
      EXPECT_EQ(o.refused, std::nullopt) << c.name << " in pieces of " << piece_size;
      EXPECT_TRUE(o.stored == c.packets) << c.name << " in pieces of " << piece_size;
      EXPECT_EQ(o.dropped, c.prefix.size()) << c.name;
    }
    // A stored file taken over from an earlier job must be video from its first byte.
    const Outcome strict = run(VideoFormat::ts, c.prefix + c.packets, 4096, false);
    EXPECT_EQ(strict.refused, "a TS packet without its sync byte") << c.name;
  }
}

TEST(VideoCheck, AnythingElseIsRefused) {
  struct Case {
    const char* name;
    VideoFormat format;
    std::string body;
    std::string why;
  };
  const std::string json = R"({"error":"token expired","code":403,"message":"sign in again"})";
  const std::string page = "<!DOCTYPE html><html><body>" + std::string(20000, 'x') + "</body>";
  const std::string cut_box = fmp4_fragment().substr(0, 3000);
  const Case cases[] = {
      {"empty", VideoFormat::ts, "", "an empty body"},
      {"empty fragment", VideoFormat::fmp4, "", "an empty body"},
      {"zeros", VideoFormat::ts, std::string(4096, '\0'), "no TS packets in its first 8 KiB"},
      {"random", VideoFormat::ts, random_bytes(100000, 1), "no TS packets in its first 8 KiB"},
      {"json", VideoFormat::ts, json, "no TS packets in its first 8 KiB"},
      {"web page", VideoFormat::ts, page, "no TS packets in its first 8 KiB"},
      {"xml", VideoFormat::ts, "<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code></Error>",
       "no TS packets in its first 8 KiB"},
      {"text", VideoFormat::ts, "Forbidden\n", "no TS packets in its first 8 KiB"},
      {"image alone", VideoFormat::ts, png_header() + random_bytes(5000, 2),
       "no TS packets in its first 8 KiB"},
      {"a prefix past the limit", VideoFormat::ts,
       std::string(kMaxTsPrefixBytes, 'x') + ts_packets(10), "no TS packets in its first 8 KiB"},
      // Behind a prefix, fewer packets than it takes to tell video from a document's bytes.
      {"two packets after a png header", VideoFormat::ts, png_header() + ts_packets(2),
       "no TS packets in its first 8 KiB"},
      {"a short document with a G 188 bytes before its end", VideoFormat::ts,
       std::string(120, 'x') + "G" + std::string(187, 'y'), "no TS packets in its first 8 KiB"},
      {"a trailing part-packet", VideoFormat::ts, ts_packets(20) + ts_packets(1).substr(0, 100),
       "a trailing part of a TS packet"},
      {"less than a packet", VideoFormat::ts, ts_packets(1).substr(0, 187),
       "no TS packets in its first 8 KiB"},
      {"a packet out of line", VideoFormat::ts,
       ts_packets(30) + "x" + ts_packets(30), "a TS packet without its sync byte"},
      {"a fragment as TS", VideoFormat::ts, fmp4_fragment(), "no TS packets in its first 8 KiB"},
      {"TS as a fragment", VideoFormat::fmp4, ts_packets(10), "a box larger than any segment"},
      {"json as a fragment", VideoFormat::fmp4, json, "a box larger than any segment"},
      {"web page as a fragment", VideoFormat::fmp4, page, "a box larger than any segment"},
      {"zeros as a fragment", VideoFormat::fmp4, std::string(64, '\0'),
       "a box type that is not text"},
      {"a cut box", VideoFormat::fmp4, cut_box, "box sizes that do not add up to the end"},
      {"a box too small", VideoFormat::fmp4, std::string("\0\0\0\x04moof", 8),
       "a box smaller than its header"},
      {"boxes without a fragment", VideoFormat::fmp4, iso_box("ftyp", "isom") + iso_box("free", ""),
       "no movie fragment (moof and mdat)"},
      {"an init section as a fragment", VideoFormat::fmp4,
       iso_box("ftyp", "isom") + iso_box("moov", ""), "no movie fragment (moof and mdat)"},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece_size : kPieceSizes) {
      const Outcome o = run(c.format, c.body, piece_size);
      EXPECT_EQ(o.refused, c.why) << c.name << " in pieces of " << piece_size;
      // The body's start as far as it came, up to kShownBodyBytes.
      const std::size_t seen = piece_size < kShownBodyBytes ? o.first_bytes.size() : kShownBodyBytes;
      EXPECT_EQ(o.first_bytes, c.body.substr(0, seen)) << c.name;
    }
  }
}

// A body is refused with the piece that shows it is not video, never later; nothing of that
// piece is stored, and no more than the few KiB that decide a TS body's start is held back.
TEST(VideoCheck, ARefusalComesWithThePieceThatShowsItAndHoldsBackLittle) {
  const std::string page = "<html>" + std::string(100000, 'x');
  const Outcome long_page = run(VideoFormat::ts, page, 1000);
  EXPECT_TRUE(long_page.failed_before_end);
  EXPECT_TRUE(long_page.stored.empty());
  // The tenth packet out of line: the first nine stored, the piece holding the tenth not.
  std::string body = ts_packets(20);
  body[9 * 188] = 'x';
  const Outcome broken = run(VideoFormat::ts, body, 188 * 3);
  EXPECT_TRUE(broken.failed_before_end);
  EXPECT_EQ(broken.stored, body.substr(0, 188 * 9));
  EXPECT_TRUE(run(VideoFormat::fmp4, "{\"error\":", 1).failed_before_end);

  SegmentVideoCheck check(VideoFormat::ts);
  std::string stored;
  const auto store = [&](std::string_view bytes) { stored.append(bytes); };
  const std::string packets = ts_packets(10000);
  // Once four packets line up, every byte is handed on as it comes.
  check.piece(std::string_view(packets).substr(0, 4 * 188), store);
  EXPECT_EQ(stored.size(), 4 * 188u);
  check.piece(std::string_view(packets).substr(4 * 188), store);
  EXPECT_EQ(stored.size(), packets.size());
  // After a prefix of nearly 8 KiB, one piece of a whole body: the packets, no more, no less.
  SegmentVideoCheck disguised(VideoFormat::ts);
  std::string kept;
  const std::string prefixed = std::string(kMaxTsPrefixBytes - 1, 'p') + packets;
  disguised.piece(prefixed, [&](std::string_view bytes) { kept.append(bytes); });
  EXPECT_TRUE(kept == packets);
}

TEST(VideoCheck, AnInitSectionIsFtypFirstAndAMoovWhoseSizesAddUp) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> why;
  };
  const std::string ftyp = iso_box("ftyp", "isom\0\0\x02\0isomiso6mp41");
  const std::string moov = iso_box("moov", iso_box("mvhd", std::string(100, '\0')));
  const Case cases[] = {
      {"ftyp and moov", ftyp + moov, std::nullopt},
      {"a free box between", ftyp + iso_box("free", "") + moov, std::nullopt},
      {"no moov", ftyp + iso_box("free", ""), "no moov box"},
      {"moov first", moov + ftyp, "no ftyp box first"},
      {"cut", (ftyp + moov).substr(0, 50), "box sizes that do not add up to the end"},
      {"empty", "", "an empty body"},
      {"json", R"({"error":"token expired"})", "a box larger than any segment"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> why;
    try {
      check_init_section(c.bytes);
    } catch (const NotVideo& e) {
      why = e.what();
      EXPECT_EQ(e.first_bytes(), c.bytes.substr(0, kShownBodyBytes)) << c.name;
    }
    EXPECT_EQ(why, c.why) << c.name;
  }
}

// A TS stream's map holds its program tables as packets: whole packets from the first byte
// make an init section of TS segments; anything else must be an MP4 one.
TEST(VideoCheck, AnInitSectionOfWholeTsPacketsIsOneOfTsSegments) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<VideoFormat> format;  // nothing: refused
  };
  const std::string ftyp = iso_box("ftyp", "isom\0\0\x02\0isomiso6mp41");
  const std::string moov = iso_box("moov", iso_box("mvhd", std::string(100, '\0')));
  const Case kInitCases[] = {
      {"PAT and PMT", ts_packets(2), VideoFormat::ts},
      {"one packet", ts_packets(1), VideoFormat::ts},
      {"many packets", ts_packets(50), VideoFormat::ts},
      {"ftyp and moov", ftyp + moov, VideoFormat::fmp4},
      {"a packet cut short", ts_packets(2).substr(0, 300), std::nullopt},
      {"a packet and a byte", ts_packets(1) + "G", std::nullopt},
      {"packets after a prefix", "x" + ts_packets(4), std::nullopt},
      {"a lost sync byte", ts_packets(1) + std::string(188, 'x'), std::nullopt},
  };
  for (const Case& c : kInitCases) {
    std::optional<VideoFormat> format;
    try {
      format = check_init_section(c.bytes);
    } catch (const NotVideo&) {
    }
    EXPECT_EQ(format, c.format) << c.name;
  }
}

}  // namespace
}  // namespace vget
