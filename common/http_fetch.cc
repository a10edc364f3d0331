#include "common/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>

#include "common/console.h"

namespace vget {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 30;
constexpr char kAllowedProtocols[] = "http,https";

// State of one transfer, seen by libcurl's callbacks.
struct Transfer {
  std::string body;
  Clock::time_point last_activity = Clock::now();
  std::optional<Clock::duration> idle_limit;
  const std::atomic<bool>* cancel = nullptr;
  bool timed_out = false;
  bool cancelled = false;
  CURL* handle = nullptr;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->body.empty()) {
    // Reserve once from the announced length so a large segment is not copied while it grows.
    curl_off_t announced = -1;
    if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0 && announced < (curl_off_t{1} << 31)) {
      t->body.reserve(static_cast<size_t>(announced));
    }
  }
  t->body.append(data, n);
  t->last_activity = Clock::now();
  return n;
}

size_t on_header(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->last_activity = Clock::now();
  return size * count;
}

// Called once the connection (or a reused one) is ready, before the request goes out: from
// here on, the idle limit measures the wait for the response.
int on_request_ready(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->last_activity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// libcurl calls this often while data flows and about once a second while it does not.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancel != nullptr && t->cancel->load(std::memory_order_relaxed)) {
    t->cancelled = true;
    return 1;
  }
  if (t->idle_limit && Clock::now() - t->last_activity > *t->idle_limit) {
    t->timed_out = true;
    return 1;
  }
  return 0;
}

struct HandleDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Handle = std::unique_ptr<CURL, HandleDeleter>;

// A kept handle holds this thread's live connections and TLS sessions for the next call.
thread_local Handle kept_handle;

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string failure(const std::string& url, std::string_view cause) {
  return "GET " + one_line(url) + " failed: " + std::string(cause);
}

void require_absolute_http(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) throw FetchError(failure(url, "out of memory"));
  // No scheme guessing: "example.com/x" or "/x" is not an absolute address.
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    throw FetchError(failure(url, "not an absolute http or https address"));
  }
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    throw FetchError(failure(url, "not an absolute http or https address"));
  }
  const std::string s = scheme;
  curl_free(scheme);
  if (s != "http" && s != "https") {
    throw FetchError(failure(url, "scheme \"" + one_line(s) + "\" is not http or https"));
  }
}

template <typename T>
void set(CURL* h, CURLoption option, T value, const std::string& url) {
  if (curl_easy_setopt(h, option, value) != CURLE_OK) {
    throw FetchError(failure(url, "cannot configure the transfer"));
  }
}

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

}  // namespace

void http_global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw FetchError("cannot initialise the HTTP library");
    }
  });
}

FetchResult http_get(const std::string& url, const FetchOptions& options) {
  http_global_init();
  require_absolute_http(url);

  Handle fresh;
  CURL* h;
  if (options.reuse_connection) {
    if (!kept_handle) kept_handle.reset(curl_easy_init());
    h = kept_handle.get();
    // Forgets every option of the previous call; keeps only connections and TLS sessions.
    if (h != nullptr) curl_easy_reset(h);
  } else {
    fresh.reset(curl_easy_init());
    h = fresh.get();
  }
  if (h == nullptr) throw FetchError(failure(url, "cannot create a transfer"));

  Transfer t;
  t.handle = h;
  t.cancel = options.cancel;
  if (options.timeout_seconds) {
    t.idle_limit = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(*options.timeout_seconds));
  }
  char error[CURL_ERROR_SIZE] = {};

  set(h, CURLOPT_URL, url.c_str(), url);
  set(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols, url);
  set(h, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols, url);
  set(h, CURLOPT_FOLLOWLOCATION, 1L, url);
  set(h, CURLOPT_MAXREDIRS, kMaxRedirects, url);
  set(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate", url);
  set(h, CURLOPT_SSL_VERIFYPEER, 1L, url);
  set(h, CURLOPT_SSL_VERIFYHOST, 2L, url);
  if (!options.ca_file.empty()) {
    set(h, CURLOPT_CAINFO, options.ca_file.c_str(), url);
    set(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr), url);
  } else if (system_roots_directory_only()) {
    // The same system store, read certificate by certificate as a chain needs it: parsing the
    // whole bundle costs tens of milliseconds for every new connection.
    set(h, CURLOPT_CAINFO, static_cast<const char*>(nullptr), url);
  }
  // No proxy from the environment: the program reads no settings of its own either.
  set(h, CURLOPT_PROXY, "", url);
  set(h, CURLOPT_NOSIGNAL, 1L, url);
  set(h, CURLOPT_BUFFERSIZE, 102400L, url);
  set(h, CURLOPT_ERRORBUFFER, error, url);
  set(h, CURLOPT_WRITEFUNCTION, on_body, url);
  set(h, CURLOPT_WRITEDATA, &t, url);
  set(h, CURLOPT_HEADERFUNCTION, on_header, url);
  set(h, CURLOPT_HEADERDATA, &t, url);
  set(h, CURLOPT_PREREQFUNCTION, on_request_ready, url);
  set(h, CURLOPT_PREREQDATA, &t, url);
  set(h, CURLOPT_XFERINFOFUNCTION, on_progress, url);
  set(h, CURLOPT_XFERINFODATA, &t, url);
  set(h, CURLOPT_NOPROGRESS, 0L, url);
  // libcurl's own default would cut the connection set-up at 300 s; without a time-out the
  // call waits as long as it takes.
  long connect_ms = 365L * 24 * 3600 * 1000;
  if (options.timeout_seconds) {
    connect_ms = std::max(1L, static_cast<long>(std::ceil(*options.timeout_seconds * 1000.0)));
  }
  set(h, CURLOPT_CONNECTTIMEOUT_MS, connect_ms, url);
  if (!options.reuse_connection) {
    set(h, CURLOPT_FRESH_CONNECT, 1L, url);
    set(h, CURLOPT_FORBID_REUSE, 1L, url);
  }

  t.last_activity = Clock::now();
  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    std::string cause;
    if (t.cancelled) {
      cause = "cancelled";
    } else if (t.timed_out || (rc == CURLE_OPERATION_TIMEDOUT && options.timeout_seconds)) {
      cause = "timed out: no data for " + format_seconds(*options.timeout_seconds) + " s";
    } else {
      cause = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(rc));
      while (!cause.empty() && (cause.back() == '\n' || cause.back() == '\r')) cause.pop_back();
      cause = one_line(cause);
    }
    // A handle that failed keeps state libcurl will not let later calls reconfigure (its
    // receive buffer, for one); the next call on this thread starts with a new one.
    if (options.reuse_connection) kept_handle.reset();
    throw FetchError(failure(url, cause));
  }

  FetchResult result;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  result.body = std::move(t.body);
  return result;
}

}  // namespace vget
