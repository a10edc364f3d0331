// Undoing the content codings an answer's Content-Encoding names, as its body arrives. The body
// is taken only when every coding's stream ended exactly where the body did: a gzip stream cut
// short decodes without a complaint as far as it goes, and would be stored as if whole.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/message.h"

namespace vget {

// A body that cannot be taken as decoded: a coding not handled, a damaged or cut stream, or bytes
// after its end. What it says is short and names the coding.
class ContentDecodingError : public Failure {
 public:
  using Failure::Failure;
};

// Most codings one answer may stack (libcurl's own limit too); each costs a zlib window.
inline constexpr std::size_t kMaxContentCodings = 5;

using DecodedSink = std::function<void(std::string_view)>;

class ContentDecoder {
 public:
  // `content_encoding`: the answer's Content-Encoding values, in order, joined by commas ("" when
  // it gave none). gzip (and x-gzip) and deflate (zlib-wrapped, or raw as some servers send it)
  // are undone, `identity` is nothing to undo. Throws ContentDecodingError for any other coding
  // or more than kMaxContentCodings.
  explicit ContentDecoder(std::string_view content_encoding);
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // Whether there is anything to undo; when not, pieces pass as they are.
  bool decodes() const { return !stages_.empty(); }

  // Hands the decoded bytes of `piece` to `sink`, in pieces of at most 64 KiB, as they come: a
  // small body expanding to gigabytes is never held. Throws ContentDecodingError for a damaged
  // stream or bytes after a stream's end; a throw from `sink` passes through.
  void piece(std::string_view piece, const DecodedSink& sink);
  // The body has ended: throws ContentDecodingError unless every stream ended. A body of no
  // bytes at all is empty, whatever it is labelled with (servers label empty answers too).
  void end();

 private:
  struct Stage;
  void feed(std::size_t stage, std::string_view bytes, const DecodedSink& sink);

  // The first to undo first: the reverse of the order the header lists them in.
  std::vector<std::unique_ptr<Stage>> stages_;
};

}  // namespace vget
