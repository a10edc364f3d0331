// One HTTP GET with the rules every caller relies on: redirects followed (at most 30), only
// http and https, gzip and deflate offered for documents, the answer's content codings undone
// here (common/content_decoding: a body is taken only when its coded stream ended whole), TLS
// verified against the system's trusted roots, nothing added to the request of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/message.h"
#include "common/system_proxy.h"

namespace vget {

// Most body bytes, after content decoding, that any call accepts: a page, a playlist or a
// segment. A small compressed body can expand to far more than memory or the disk holds, and a
// body that never ends would fill either; no video's segment comes near it.
inline constexpr std::uint64_t kMaxBodyBytes = std::uint64_t{256} << 20;

// Most bytes of one response's head. A head that never ends would hold the call for good
// without a byte of body; real ones are a few kilobytes.
inline constexpr std::uint64_t kMaxResponseHeadBytes = std::uint64_t{256} << 10;

struct FetchResult {
  long status = 0;   // the final response's HTTP status; never examined here
  std::string body;  // the whole body, content encoding already undone
};

// Besides the limits in FetchOptions, every call fails once its answer has begun and then
// brings fewer than kSlowBytes in kSlowWindow (common/transfer_pace.h): a slow but steady
// transfer goes on, one that only looks alive does not.
struct FetchOptions {
  // Bounds the connection set-up and every single wait for data (including the wait for the
  // first byte), not the whole transfer. No value: no limit to silence (an answer that has
  // begun must still keep the pace above).
  std::optional<double> timeout_seconds;
  // Trusted roots in PEM. Empty: the system's store. Only tests set this.
  std::string ca_file;
  // Keep the connection and TLS session of this thread for later calls. The request itself
  // is the same either way; only the transport is reused.
  bool reuse_connection = true;
  // When set and it turns true, a transfer in flight is abandoned within about a second and
  // the call throws FetchError. Used to stop promptly on an interrupt.
  const std::atomic<bool>* cancel = nullptr;
  // Most body bytes (after content decoding) the call accepts; a longer body fails the call
  // (BodyOverLimit) as soon as it grows past this, before more memory is taken. No value, or
  // more than kMaxBodyBytes: kMaxBodyBytes.
  std::optional<std::uint64_t> max_body_bytes;
  // The platform's proxy settings, read once by the caller (a job) for all its requests. Null:
  // every request goes direct, whatever the environment says.
  const SystemProxy* proxy = nullptr;
  // When set, every body byte is counted here as it arrives (after content decoding), also
  // for a transfer that fails later. Used for a live byte count and rate.
  std::atomic<std::uint64_t>* received_bytes = nullptr;
  // When set, a call that got a response head (also one that fails after it, its body refused,
  // say) sets this to that last head's Retry-After in seconds from now (a date converted, one
  // already past as 0), or to no value when it gave none that could be read. Parsed here rather
  // than taken from libcurl, which reports "0" and no header alike. Used to wait as long as a
  // busy server asks.
  std::optional<std::int64_t>* retry_after_seconds = nullptr;
  // When set, the Content-Type of the response whose body is arriving is put here before the
  // sink sees each piece, and that of the last response when the call returns ("" when it
  // gave none). Lets a caller tell a web page from the data it asked for as the body starts.
  std::string* content_type = nullptr;
  // Only the whole resource is taken: the call fails, before the sink sees a byte, when the
  // final response is 2xx and is a part of one (status 206, or any Content-Range header) or
  // gives its length twice, differently (libcurl takes the last and drops or keeps bytes
  // accordingly). A non-2xx answer is left to the caller, whose status tells more. Set for
  // what is stored as it came (segments).
  bool whole_resource = false;
  // Offers gzip and deflate (Accept-Encoding), which pages and playlists gain from. Off for
  // video and keys, which do not compress: only identity is asked for. Either way an answer
  // coded anyway is decoded here and taken only whole (see content_decoding.h).
  bool offer_compression = true;
  // The time the transfer's own checks (time-out, pace) read. Empty: the steady clock. Only
  // tests set this, to show minutes of a transfer in a moment.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

// Takes the body piece by piece as it arrives, content encoding already undone, together with
// the status of the response it belongs to. A throw abandons the transfer: the call then fails
// with a FetchError whose cause is what the exception says (a Failure's message, or another
// exception's what() as outside text). A piece may be empty: a body that
// cannot be decoded shows its status so, before the call fails, unless a piece did already.
using BodySink = std::function<void(long status, std::string_view piece)>;

// A fetch that did not produce a body. It says one line naming the address and the cause, and
// the proxy (its password masked) when the request went through one; cause() says that without
// the address, for a caller that names the address itself.
class FetchError : public Failure {
 public:
  // A failure before any address is looked at (setting up the HTTP library).
  explicit FetchError(Message cause) : Failure(cause), cause_(std::move(cause)) {}
  FetchError(std::string_view url, Message cause)
      : Failure(message(TextId::fetch_failed, {outside(url), inner(cause)})),
        cause_(std::move(cause)) {}
  const Message& cause() const noexcept { return cause_; }

 private:
  Message cause_;
};

// The body grew past the call's limit. Asking again would bring the same body past it again.
class BodyOverLimit : public FetchError {
 public:
  using FetchError::FetchError;
};

// Must run once, on the main thread, before any other thread exists.
void http_global_init();

// Throws FetchError for: an address that is not absolute http or https, a network failure or
// time-out, an answer too slow, a part of the resource when only the whole is taken, a response head over kMaxResponseHeadBytes (or a single header
// line over libcurl's own limit), a failed certificate check, more than 30 redirects (or one to
// another scheme), and a body whose transfer or content encoding cannot be decoded (a coding
// not handled, a coded stream damaged, cut short or followed by more bytes); and
// BodyOverLimit for a body longer than its limit.
FetchResult http_get(const std::string& url, const FetchOptions& options = {});

// The same call with the body handed to `sink` instead of kept: memory does not grow with the
// body's size. Returns the final response's HTTP status.
long http_get(const std::string& url, const BodySink& sink, const FetchOptions& options = {});

}  // namespace vget
