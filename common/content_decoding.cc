#include "common/content_decoding.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

#include "common/header_text.h"

namespace vget {
namespace {

enum class Coding { gzip, deflate };

// The codings to undo, in the order the header lists them (the order they were applied).
std::vector<Coding> codings_of(std::string_view header) {
  std::vector<Coding> codings;
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    const std::string_view name = trimmed(header.substr(0, comma));
    header.remove_prefix(comma == std::string_view::npos ? header.size() : comma + 1);
    // Empty list elements are allowed in a header's list, and identity changes nothing.
    if (name.empty() || equals_ignoring_case(name, "identity")) continue;
    if (equals_ignoring_case(name, "gzip") || equals_ignoring_case(name, "x-gzip")) {
      codings.push_back(Coding::gzip);
    } else if (equals_ignoring_case(name, "deflate")) {
      codings.push_back(Coding::deflate);
    } else {
      throw ContentDecodingError(message(TextId::coding_unsupported, {outside(name, 40)}));
    }
    if (codings.size() > kMaxContentCodings) {
      throw ContentDecodingError(message(TextId::codings_too_many, {number(kMaxContentCodings)}));
    }
  }
  return codings;
}

// A zlib header (RFC 1950): deflate with a window of at most 32 KiB, and a check that holds.
// Raw deflate almost never starts so (a stored block with nonzero padding bits).
bool zlib_header(unsigned char cmf, unsigned char flg) {
  return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

constexpr std::size_t kOutputBytes = std::size_t{64} << 10;

}  // namespace

// One coding's stream: zlib's state, begun with the stream's first bytes.
struct ContentDecoder::Stage {
  explicit Stage(Coding c) : coding(c) {}
  ~Stage() {
    if (started) inflateEnd(&z);
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  std::string name() const { return coding == Coding::gzip ? "gzip" : "deflate"; }

  ContentDecodingError error(TextId what, std::vector<MessagePart> more = {}) const {
    more.insert(more.begin(), own(name()));
    return ContentDecodingError(message(what, std::move(more)));
  }

  // deflate's wrapper (zlib or none) is told by its first two bytes.
  void start(int window_bits) {
    if (inflateInit2(&z, window_bits) != Z_OK) {
      throw error(TextId::coding_not_set_up);
    }
    started = true;
  }

  Coding coding;
  z_stream z{};
  bool started = false;
  bool ended = false;
  bool fed = false;
  std::string head;  // deflate's first byte, until the second comes
  std::array<unsigned char, kOutputBytes> out{};
};

ContentDecoder::ContentDecoder(std::string_view content_encoding) {
  const std::vector<Coding> codings = codings_of(content_encoding);
  for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
    stages_.push_back(std::make_unique<Stage>(*it));
  }
}

ContentDecoder::~ContentDecoder() = default;

void ContentDecoder::piece(std::string_view piece, const DecodedSink& sink) {
  if (stages_.empty()) {
    if (!piece.empty()) sink(piece);
    return;
  }
  feed(0, piece, sink);
}

void ContentDecoder::feed(std::size_t index, std::string_view bytes, const DecodedSink& sink) {
  Stage& s = *stages_[index];
  if (bytes.empty()) return;
  s.fed = true;
  // Bytes after the end: a second gzip member or anything else. Decoders differ on them (some
  // join a second member, some drop it), so no reading of them is the server's for sure.
  if (s.ended) throw s.error(TextId::coded_body_after_end);
  if (!s.started) {
    if (s.coding == Coding::gzip) {
      s.start(16 + MAX_WBITS);
    } else {
      if (s.head.empty() && bytes.size() == 1) {
        s.head.push_back(bytes[0]);
        return;
      }
      const std::string first = s.head + std::string(bytes.substr(0, 2 - s.head.size()));
      const bool wrapped = zlib_header(static_cast<unsigned char>(first[0]),
                                       static_cast<unsigned char>(first[1]));
      s.start(wrapped ? MAX_WBITS : -MAX_WBITS);
      if (!s.head.empty()) {
        const std::string held = std::move(s.head);
        s.head.clear();
        feed(index, held, sink);
      }
    }
  }
  const auto pass_on = [&](std::string_view decoded) {
    if (index + 1 < stages_.size()) {
      feed(index + 1, decoded, sink);
    } else {
      sink(decoded);
    }
  };
  while (!bytes.empty()) {
    if (s.ended) throw s.error(TextId::coded_body_after_end);
    const std::size_t take = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
    s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s.z.avail_in = static_cast<uInt>(take);
    // Until zlib has taken every byte and has nothing more to give for them: a full output
    // buffer may leave decoded bytes inside zlib with no input left.
    for (;;) {
      s.z.next_out = s.out.data();
      s.z.avail_out = static_cast<uInt>(s.out.size());
      const int rc = inflate(&s.z, Z_NO_FLUSH);
      const std::size_t produced = s.out.size() - s.z.avail_out;
      if (rc == Z_STREAM_END) s.ended = true;
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        // zlib's own words, which say where the stream broke.
        if (s.z.msg == nullptr) throw s.error(TextId::coded_body_not_a_stream);
        throw s.error(TextId::coded_body_damaged_saying, {outside(s.z.msg, 80)});
      }
      if (produced > 0) {
        pass_on(std::string_view(reinterpret_cast<const char*>(s.out.data()), produced));
      }
      if (s.ended || (s.z.avail_in == 0 && s.z.avail_out != 0) || rc == Z_BUF_ERROR) break;
    }
    const std::size_t used = take - s.z.avail_in;
    bytes.remove_prefix(used);
    if (!s.ended && used == 0 && !bytes.empty()) throw s.error(TextId::coded_body_damaged);
  }
}

void ContentDecoder::end() {
  for (const auto& stage : stages_) {
    if (stage->fed && !stage->ended) throw stage->error(TextId::coded_body_cut_short);
  }
}

}  // namespace vget
