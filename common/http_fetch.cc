#include "common/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/content_decoding.h"
#include "common/header_text.h"
#include "common/retry_after.h"
#include "common/thread_exit.h"
#include "common/transfer_pace.h"

namespace vget {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 30;
constexpr char kAllowedProtocols[] = "http,https";
// "No limit" for the connection set-up: 24 days, near the most a 32-bit long (Windows) holds.
constexpr long kNoConnectLimitMs = 24L * 24 * 3600 * 1000;

// State of one transfer, seen by libcurl's callbacks.
struct Transfer {
  Transfer(const std::function<Clock::time_point()>& clock_given,
           std::optional<Clock::duration> silence_limit)
      : clock(clock_given), pace(now(), silence_limit) {}

  Clock::time_point now() const { return clock ? clock() : Clock::now(); }

  const std::function<Clock::time_point()>& clock;
  const BodySink* sink = nullptr;
  std::uint64_t received = 0;
  std::uint64_t max_body_bytes = kMaxBodyBytes;
  // Why the body was refused (by the limit, the sink or its coding), when it was.
  std::optional<Message> refused;
  bool over_limit = false;
  // The current response's head so far, and whether it grew past kMaxResponseHeadBytes.
  std::uint64_t head_bytes = 0;
  bool head_too_large = false;
  TransferPace pace;
  // What the pace check ended the transfer for, when it did.
  PaceVerdict pace_failure = PaceVerdict::fine;
  const std::atomic<bool>* cancel = nullptr;
  std::atomic<std::uint64_t>* received_bytes = nullptr;
  bool cancelled = false;
  CURL* handle = nullptr;
  // The Retry-After of the latest response head (a redirect's is forgotten with its head).
  std::optional<std::int64_t> retry_after_seconds;
  std::string* content_type = nullptr;
  // What the latest response head said about the body being the whole resource.
  bool whole_resource = false;
  bool content_range = false;
  std::optional<std::string> content_length;
  bool lengths_differ = false;
  // The latest response head's Content-Encoding values, joined; their decoder, made with the
  // body's first bytes; and whether the sink has seen that response's status.
  std::string content_encoding;
  std::unique_ptr<ContentDecoder> decoder;
  bool sink_saw_status = false;
  // The body's bytes as sent, before decoding.
  std::uint64_t sent_bytes = 0;
};

Message over_limit(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes != 0 && bytes % kMiB == 0) {
    return message(TextId::body_over_limit_mib, {number(bytes / kMiB)});
  }
  return message(TextId::body_over_limit_bytes, {number(bytes)});
}

// Never throws: what the transfer was refused for is kept, or, when even that cannot be kept,
// that the body could not be taken (a message without parts takes no memory).
void refuse(Transfer& t, const Message& why) noexcept {
  try {
    t.refused = why;
  } catch (...) {
    t.refused = Message{TextId::fetch_body_not_taken, {}};
  }
}

// What a refusal thrown by the sink says: the program's own words, or a library's as outside
// text.
void refuse(Transfer& t, const std::exception& refusal) noexcept {
  try {
    refuse(t, said_by(refusal));
  } catch (...) {
    refuse(t, Message{TextId::fetch_body_not_taken, {}});
  }
}

// The Content-Type libcurl read from the latest response head, "" when it gave none.
void take_content_type(CURL* handle, std::string& out) {
  char* type = nullptr;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
  out = type != nullptr ? type : "";
}

// Notes what a head line says about the body being the whole resource. Every length given,
// in separate headers or one list, must be the same.
void note_whole_resource_header(Transfer& t, std::string_view line) {
  if (header_value(line, "content-range")) t.content_range = true;
  const std::optional<std::string_view> lengths = header_value(line, "content-length");
  if (!lengths) return;
  std::string_view rest = *lengths;
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view length = trimmed(rest.substr(0, comma));
    if (!t.content_length) {
      t.content_length = std::string(length);
    } else if (*t.content_length != length) {
      t.lengths_differ = true;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

// Why a final response is not the whole resource, when only that is taken.
std::optional<TextId> part_of_resource(const Transfer& t, long status) {
  if (!t.whole_resource || status < 200 || status > 299) return std::nullopt;
  if (status == 206) return TextId::answer_partial_206;
  if (t.content_range) return TextId::answer_content_range;
  if (t.lengths_differ) return TextId::answer_lengths_differ;
  return std::nullopt;
}

// Thrown by deliver() once the decoded body passes its limit.
struct OverLimit : Failure {
  using Failure::Failure;
};

// Hands decoded body bytes to the sink. Those up to the limit still go, as a body ending there
// would; past it the call fails.
void deliver(Transfer& t, long status, std::string_view bytes) {
  const std::uint64_t room = t.max_body_bytes - t.received;
  const bool over = bytes.size() > room;
  if (over) bytes = bytes.substr(0, static_cast<std::size_t>(room));
  if (!bytes.empty()) {
    t.received += bytes.size();
    if (t.received_bytes != nullptr) {
      t.received_bytes->fetch_add(bytes.size(), std::memory_order_relaxed);
    }
    t.sink_saw_status = true;
    (*t.sink)(status, bytes);
    // Counted once taken: the sink's own time (a write to a slow disk, say) is not the
    // server's silence.
    t.pace.arrived(t.now(), bytes.size());
  }
  if (over) throw OverLimit(over_limit(t.max_body_bytes));
}

// A body that cannot be decoded still shows its status to the sink first, with no bytes: a
// caller refusing that status (a busy answer, an error page) then gives its own reason, which
// is kept in place of the coding's.
void refuse_undecodable(Transfer& t, long status, const ContentDecodingError& e) noexcept {
  try {
    if (!t.sink_saw_status) {
      t.sink_saw_status = true;
      (*t.sink)(status, {});
    }
    refuse(t, e.said());
  } catch (const std::exception& refusal) {
    refuse(t, refusal);
  } catch (...) {
    refuse(t, Message{TextId::fetch_body_not_taken, {}});
  }
}

// Returning less than was offered makes libcurl abandon the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  long status = 0;
  try {
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
    if (const std::optional<TextId> part = part_of_resource(*t, status)) {
      refuse(*t, Message{*part, {}});
      return 0;
    }
    if (t->content_type != nullptr) take_content_type(t->handle, *t->content_type);
    if (!t->decoder) t->decoder = std::make_unique<ContentDecoder>(t->content_encoding);
    // The bytes as sent are bounded too: a coded stream can go on for ever giving nothing.
    if (t->decoder->decodes() && n > kMaxBodyBytes - t->sent_bytes) {
      throw OverLimit(over_limit(kMaxBodyBytes));
    }
    t->sent_bytes += n;
    t->decoder->piece(std::string_view(data, n),
                      [t, status](std::string_view bytes) { deliver(*t, status, bytes); });
    return n;
  } catch (const ContentDecodingError& e) {
    refuse_undecodable(*t, status, e);
  } catch (const OverLimit& e) {
    refuse(*t, e.said());
    t->over_limit = true;
  } catch (const std::exception& e) {
    refuse(*t, e);
  } catch (...) {
    refuse(*t, Message{TextId::fetch_body_not_taken, {}});
  }
  return 0;
}

// Keeps a whole body. Capacity doubles from a power of two, so a body that stops at a limit
// of a power of two never needs more than that limit at once (the old and the new buffer
// together only when the body reaches half of it).
void append_body(std::string& body, std::string_view piece) {
  if (body.size() + piece.size() > body.capacity()) {
    std::size_t capacity = std::size_t{1} << 16;
    while (capacity < body.size() + piece.size()) capacity *= 2;
    body.reserve(capacity);
  }
  body.append(piece);
}

// Returning less than was offered makes libcurl abandon the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  const bool head_begins = line.rfind("HTTP/", 0) == 0;
  if (head_begins) {
    t->retry_after_seconds.reset();  // a redirect's is forgotten with its head
    t->head_bytes = 0;
    t->content_range = false;
    t->content_length.reset();
    t->lengths_differ = false;
    t->content_encoding.clear();
    t->decoder.reset();
    t->sink_saw_status = false;
    t->sent_bytes = 0;
  }
  t->head_bytes += line.size();
  if (t->head_bytes > kMaxResponseHeadBytes) {
    t->head_too_large = true;
    return 0;
  }
  if (const std::optional<std::string_view> coding = header_value(line, "content-encoding")) {
    // Kept whole or the transfer ends: a coding lost would let coded bytes pass as the body.
    try {
      if (!t->content_encoding.empty()) t->content_encoding += ", ";
      t->content_encoding += *coding;
    } catch (...) {
      return 0;
    }
  }
  try {
    t->pace.arrived(t->now(), line.size());
    if (head_begins) return line.size();
    note_whole_resource_header(*t, line);
    if (const auto seconds = retry_after_seconds(line, std::time(nullptr))) {
      t->retry_after_seconds = seconds;
    }
  } catch (...) {
    // Out of memory keeping its time or reading a date: the header counts as not given.
  }
  return line.size();
}

// Called once the connection (or a reused one) is ready, before the request goes out: from
// here on, the silence limit measures the wait for the response.
int on_request_ready(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->pace.request_sent(t->now());
  return CURL_PREREQFUNC_OK;
}

struct HandleDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Handle = std::unique_ptr<CURL, HandleDeleter>;

struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

// A transfer handle and the multi handle that drives it. The multi handle holds the live
// connections (and the loaded trusted roots), the transfer handle the TLS sessions.
struct Transport {
  Handle easy;
  Multi multi;
};

// This thread's kept transport, for the next call; released when the thread ends.
thread_local Transport* kept = nullptr;

Transport& kept_transport() {
  if (kept == nullptr) {
    kept = new Transport;
    release_at_thread_exit([](void* transport) { delete static_cast<Transport*>(transport); },
                           kept);
  }
  return *kept;
}

// How often an idle transfer looks at its time-out and at the cancellation flag.
constexpr auto kCheckInterval = std::chrono::milliseconds(100);

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

FetchError failure(const std::string& url, TextId cause) { return FetchError(url, message(cause)); }

void require_absolute_http(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) throw failure(url, TextId::fetch_out_of_memory);
  // No scheme guessing: "example.com/x" or "/x" is not an absolute address.
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    // A playlist entry spanning two lines looks absolute but for its line feed: name that.
    const auto bad = std::find_if(url.begin(), url.end(), [](char c) {
      return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
    });
    if (bad != url.end()) {
      throw failure(url, *bad == '\n'  ? TextId::address_holds_line_feed
                         : *bad == ' ' ? TextId::address_holds_blank
                                       : TextId::address_holds_control);
    }
    throw failure(url, TextId::address_not_absolute);
  }
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    throw failure(url, TextId::address_not_absolute);
  }
  const std::string s = scheme;
  curl_free(scheme);
  if (s != "http" && s != "https") {
    throw FetchError(url, message(TextId::address_scheme_refused, {outside(s)}));
  }
}

template <typename T>
void set(CURL* h, CURLoption option, T value, const std::string& url) {
  if (curl_easy_setopt(h, option, value) != CURLE_OK) {
    throw failure(url, TextId::fetch_cannot_configure);
  }
}

// "6.2", "60": as few digits as the seconds need.
std::string format_seconds(double seconds) {
  std::string s = std::to_string(seconds);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Where libcurl was built to look for the system's roots both in a bundle file and in a hashed
// directory of the same certificates (as on Debian), the directory alone is enough.
bool system_roots_directory_only() {
  static const bool directory_only = [] {
    Handle probe(curl_easy_init());
    if (!probe) return false;
    char* capath = nullptr;
    if (curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &capath) != CURLE_OK || !capath) {
      return false;
    }
    std::error_code error;
    return std::filesystem::is_directory(capath, error);
  }();
  return directory_only;
}

// The roots a peer's certificate (the site's, or an HTTPS proxy's) is checked against, set
// through that peer's bundle-file and directory options.
void set_roots(CURL* h, CURLoption file_option, CURLoption directory_option,
               const std::string& ca_file, const std::string& url) {
  if (!ca_file.empty()) {
    set(h, file_option, ca_file.c_str(), url);
    // Only the file: no directory of roots beside it. TLS layers without directories of
    // roots (Windows') refuse the option, and have nothing to turn off.
    curl_easy_setopt(h, directory_option, static_cast<const char*>(nullptr));
  } else if (system_roots_directory_only()) {
    // The same system store, read certificate by certificate as a chain needs it: parsing the
    // whole bundle costs tens of milliseconds for every new connection.
    set(h, file_option, static_cast<const char*>(nullptr), url);
  }
}

// Whether libcurl gave up on a header line longer than it takes. Up to 8.5 it says so only as
// "out of memory", which no head of the usual few kilobytes makes it run into.
bool head_over_libcurls_limit(CURLcode rc, const Transfer& t) {
#if LIBCURL_VERSION_NUM >= 0x080600
  if (rc == CURLE_TOO_LARGE) return true;
#endif
  return rc == CURLE_OUT_OF_MEMORY && t.received == 0;
}

// Runs the transfer to its end. Between bursts of data it wakes at least every
// kCheckInterval, so a time-out, a pace too slow or a cancellation takes effect within that
// time.
CURLcode perform(CURLM* multi, CURL* h, Transfer& t) {
  if (curl_multi_add_handle(multi, h) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      result = CURLE_RECV_ERROR;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
          result = message->data.result;
        }
      }
      break;
    }
    if (t.cancel != nullptr && t.cancel->load(std::memory_order_relaxed)) {
      t.cancelled = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kCheckInterval);
    const Clock::time_point now = t.now();
    t.pace_failure = t.pace.verdict(now);
    if (t.pace_failure != PaceVerdict::fine) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    if (const Clock::time_point deadline = t.pace.next_deadline(); deadline - now < wait) {
      wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    }
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  // Taking the handle off mid-transfer abandons it; a finished one leaves its connection to
  // the multi handle for the next call.
  curl_multi_remove_handle(multi, h);
  return result;
}

}  // namespace

void http_global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw FetchError(message(TextId::http_library_not_initialised));
    }
  });
}

FetchResult http_get(const std::string& url, const FetchOptions& options) {
  FetchResult result;
  result.status = http_get(
      url, [&result](long, std::string_view piece) { append_body(result.body, piece); }, options);
  return result;
}

long http_get(const std::string& url, const BodySink& sink, const FetchOptions& options) {
  http_global_init();
  require_absolute_http(url);

  Transport fresh;
  Transport& transport = options.reuse_connection ? kept_transport() : fresh;
  if (!transport.multi) transport.multi.reset(curl_multi_init());
  if (!transport.easy) {
    transport.easy.reset(curl_easy_init());
  } else {
    // Forgets every option of the previous call; keeps only the TLS sessions.
    curl_easy_reset(transport.easy.get());
  }
  CURL* const h = transport.easy.get();
  if (h == nullptr || !transport.multi) {
    throw failure(url, TextId::fetch_cannot_create);
  }

  std::optional<Clock::duration> silence_limit;
  if (options.timeout_seconds) {
    silence_limit = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(*options.timeout_seconds));
  }
  Transfer t(options.clock, silence_limit);
  t.handle = h;
  t.sink = &sink;
  t.max_body_bytes = std::min(options.max_body_bytes.value_or(kMaxBodyBytes), kMaxBodyBytes);
  t.cancel = options.cancel;
  t.received_bytes = options.received_bytes;
  t.content_type = options.content_type;
  t.whole_resource = options.whole_resource;
  char error[CURL_ERROR_SIZE] = {};

  set(h, CURLOPT_URL, url.c_str(), url);
  set(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols, url);
  set(h, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols, url);
  set(h, CURLOPT_FOLLOWLOCATION, 1L, url);
  set(h, CURLOPT_MAXREDIRS, kMaxRedirects, url);
  // Only identity is asked for where compression gains nothing; either way an answer coded
  // anyway reaches the program's own decoder as sent (libcurl's takes a cut stream for whole).
  set(h, CURLOPT_ACCEPT_ENCODING, options.offer_compression ? "gzip, deflate" : "identity", url);
  set(h, CURLOPT_HTTP_CONTENT_DECODING, 0L, url);
  set(h, CURLOPT_SSL_VERIFYPEER, 1L, url);
  set(h, CURLOPT_SSL_VERIFYHOST, 2L, url);
  // Windows checks revocation too; a check that cannot be made (the list's server unreachable,
  // a proxy that inspects TLS) is not taken for a revoked certificate, as browsers do. A revoked
  // one still fails. Other TLS layers ignore the flag.
  set(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT), url);
  set_roots(h, CURLOPT_CAINFO, CURLOPT_CAPATH, options.ca_file, url);
  // The proxy is always given explicitly ("" = direct), so libcurl never reads the
  // environment itself and a failure can name the proxy it went through. The no-proxy list
  // still applies to each connection, a redirect's included.
  ProxyChoice proxy;
  if (options.proxy != nullptr) proxy = proxy_for(*options.proxy, url);
  set(h, CURLOPT_PROXY, proxy.proxy.c_str(), url);
  set(h, CURLOPT_NOPROXY, proxy.no_proxy.c_str(), url);
  if (!proxy.proxy.empty()) {
    // An HTTPS proxy's own certificate is checked against the same roots; the site's is still
    // checked end to end through the tunnel.
    set(h, CURLOPT_PROXY_SSL_VERIFYPEER, 1L, url);
    set(h, CURLOPT_PROXY_SSL_VERIFYHOST, 2L, url);
    set(h, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT), url);
    set_roots(h, CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH, options.ca_file, url);
  }
  set(h, CURLOPT_NOSIGNAL, 1L, url);
  // A transfer abandoned during a name lookup (time-out, interrupt) leaves the lookup's thread
  // to end on its own instead of waiting for it: the system's DNS time-out can be 30 s. A
  // libcurl without the option (before 7.87) waits as before.
  curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
  set(h, CURLOPT_BUFFERSIZE, 102400L, url);
  set(h, CURLOPT_ERRORBUFFER, error, url);
  set(h, CURLOPT_WRITEFUNCTION, on_body, url);
  set(h, CURLOPT_WRITEDATA, &t, url);
  set(h, CURLOPT_HEADERFUNCTION, on_header, url);
  set(h, CURLOPT_HEADERDATA, &t, url);
  set(h, CURLOPT_PREREQFUNCTION, on_request_ready, url);
  set(h, CURLOPT_PREREQDATA, &t, url);
  // libcurl's own default would cut the connection set-up at 300 s; without a time-out the
  // call waits as long as it takes.
  long connect_ms = kNoConnectLimitMs;
  if (options.timeout_seconds) {
    connect_ms = std::max(1L, static_cast<long>(std::ceil(*options.timeout_seconds * 1000.0)));
  }
  set(h, CURLOPT_CONNECTTIMEOUT_MS, connect_ms, url);
  if (!options.reuse_connection) {
    set(h, CURLOPT_FRESH_CONNECT, 1L, url);
    set(h, CURLOPT_FORBID_REUSE, 1L, url);
  }

  const CURLcode rc = perform(transport.multi.get(), h, t);
  if (options.retry_after_seconds != nullptr) *options.retry_after_seconds = t.retry_after_seconds;
  if (options.content_type != nullptr) take_content_type(h, *options.content_type);
  if (rc != CURLE_OK) {
    Message cause;
    if (t.cancelled) {
      cause = message(TextId::fetch_cancelled);
    } else if (t.head_too_large || head_over_libcurls_limit(rc, t)) {
      cause = message(TextId::fetch_head_too_large);
    } else if (t.refused) {
      cause = *t.refused;
    } else if (t.pace_failure == PaceVerdict::too_slow) {
      cause = message(TextId::fetch_too_slow);
    } else if (t.pace_failure == PaceVerdict::silent ||
               (rc == CURLE_OPERATION_TIMEDOUT && options.timeout_seconds)) {
      cause = message(TextId::fetch_timed_out, {own(format_seconds(*options.timeout_seconds))});
    } else {
      // libcurl's own words, which may hold the proxy's address as given.
      std::string said =
          error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(rc));
      while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
      cause = message(TextId::outside_failure,
                      {outside(without_proxy_password(std::move(said), proxy.proxy))});
    }
    // Named for the request that failed, which may be a redirect's.
    char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    const std::string through = proxy_in_use(proxy, effective != nullptr ? effective : url);
    if (!through.empty()) {
      cause = message(TextId::fetch_through_proxy,
                      {inner(std::move(cause)), outside(masked_proxy(through))});
    }
    // A handle that failed keeps state libcurl will not let later calls reconfigure (its
    // receive buffer, for one); the next call on this thread starts with a new one.
    transport.easy.reset();
    if (t.over_limit) throw BodyOverLimit(url, std::move(cause));
    throw FetchError(url, std::move(cause));
  }

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // A body too short to have reached the sink is refused here.
  if (const std::optional<TextId> part = part_of_resource(t, status)) throw failure(url, *part);
  if (t.decoder) {
    try {
      t.decoder->end();
    } catch (const ContentDecodingError& e) {
      refuse_undecodable(t, status, e);
      throw FetchError(url, *t.refused);
    }
  }
  return status;
}

}  // namespace vget
