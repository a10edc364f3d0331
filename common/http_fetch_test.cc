/*
 * Drives http_get against servers running beside the tests: a TLS site that gives prepared replies
 * and logs what it was asked, ports that stay silent or refuse, and proxies. The usual path is to
 * register a reply, build options with trusting(), fetch, then compare the body, the status or the
 * text of the FetchError; the request log then shows what was or was not sent. Unless a test turns
 * reuse off, calls share the thread's kept connection, so state left by one call can show up in
 * the next. FetchOptions holds plain pointers for the proxy, the cancel flag and the output
 * values, so the objects behind them must outlive the call.
 */
#include "common/http_fetch.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/transfer_pace.h"
#include "screen/message_text.h"
#include "testing/http_set_up.h"
#include "testing/local_proxy.h"
#include "testing/test_site.h"

namespace vget {
namespace {

namespace site = vget::testing;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Trusts the site's CA. The time-out only keeps a broken helper from hanging the tests.
FetchOptions trusting(const site::TestSite& s) {
  FetchOptions options;
  options.ca_file = s.ca_file();
  // Ten seconds bounds each wait for data and not the whole call, so bodies of many megabytes
  // still pass. Tests about time replace the value after calling this.
  options.timeout_seconds = 10;
  return options;
}

// The message of the FetchError that fetching `url` throws ("" and a test failure if none).
std::string failure_of(const std::string& url, const FetchOptions& options) {
  try {
    const FetchResult result = http_get(url, options);
    ADD_FAILURE() << "expected a failure for " << url << ", got status " << result.status << " and "
                  << result.body.size() << " bytes";
  } catch (const FetchError& e) {
    // said() is the full line with the address; tests that want the reason alone read cause()
    // instead. BodyOverLimit derives from FetchError and lands here too, while any other exception
    // type escapes and fails the test.
    return message_text(e.said(), Language::english);
  }
  // Reached only when the fetch succeeded, which has been reported as a failure by then. The empty
  // text lets the caller's own checks run on without throwing.
  return "";
}

// A failure message is one line that names the address and says more than the address.
void expect_one_line_naming(const std::string& message, const std::string& url) {
  EXPECT_THAT(message, HasSubstr(url));
  EXPECT_GT(message.size(), url.size() + 8) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  EXPECT_EQ(message.find('\r'), std::string::npos) << message;
}

// Fills a body from a linear congruential generator with a fixed seed, so the same size gives the
// same bytes on every call and expected bodies can be built again instead of stored. The bytes
// look random and hardly compress, which keeps the coded forms large as well.
std::string big_body(std::size_t size) {
  std::string body(size, '\0');
  unsigned state = 12345;
  for (auto& c : body) {
    // Unsigned arithmetic wraps at 32 bits by definition, which the generator relies on. From
    // 12345 the first step gives 3554416254; shifted right by 16 that is 54236, whose low byte
    // 0xDC is the first byte of the body. The shift skips the lowest bits, which repeat after very
    // few steps in such a generator.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return body;
}

// A named pipe in a private directory that tells whether anybody opened it for reading. A
// writer waits on it; whoever opens it first receives "secret" (or a closed pipe).
class WatchedFile {
 public:
  WatchedFile() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer of its own
    // and the name is read back from the same string afterwards.
    std::string dir = (std::filesystem::temp_directory_path() / "vget-fifo-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) ADD_FAILURE() << "cannot create a directory";
    dir_ = dir;
    path_ = dir_ + "/passwd";
    if (mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "cannot create a named pipe";
    // Opening a pipe for writing blocks until a reader appears, so the wait has a thread of its
    // own. The thread uses path_, which must be set before it starts and stay unchanged until it
    // is joined.
    writer_ = std::thread([this] {
      const int fd = open(path_.c_str(), O_WRONLY);
      if (fd < 0) return;
      [[maybe_unused]] const auto n = write(fd, "secret", 6);
      close(fd);
    });
  }
  ~WatchedFile() {
    // A thread still joinable here means was_opened() was not called. Destroying it so would
    // terminate the program, and a bare join could wait for good, so was_opened() is used to act
    // as the missing reader and then join. The directory goes last, once nobody needs the pipe.
    if (writer_.joinable()) was_opened();
    std::filesystem::remove_all(dir_);
  }
  // The object owns a running thread that holds its address, and a directory it deletes, so a copy
  // would make no sense.
  WatchedFile(const WatchedFile&) = delete;
  WatchedFile& operator=(const WatchedFile&) = delete;

  const std::string& path() const { return path_; }

  // Call once, after the code under test is done with the pipe.
  bool was_opened() {
    // Without O_NONBLOCK this open would hang when the writer has already served somebody else and
    // gone. With it the open returns at once, and it also releases a writer that is still waiting.
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    // Joining before reading settles the outcome: the writer has either put its six bytes into the
    // pipe and closed it, or had left earlier. The read then gives "secret" or end of file (0
    // bytes), and cannot come too early. A second call would join a thread already joined, hence
    // once only.
    writer_.join();
    char buffer[16] = {};
    const auto n = read(fd, buffer, sizeof buffer);
    close(fd);
    // The writer went to the first reader: when that was not us, somebody else opened it.
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0) != "secret";
  }

 private:
  std::string dir_;
  std::string path_;
  std::thread writer_;
};

// --- The body and status come back; the status is never judged. ---

struct StatusCase {
  std::string name;
  int status;
  std::string body;
};

// GoogleTest finds this by argument lookup when it prints a parameter. The name stands for the
// case, so a body of three megabytes stays out of the output.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class FetchReturnsBodyAndStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(FetchReturnsBodyAndStatus, WhateverTheStatus) {
  site::TestSite s;
  site::Reply reply;
  reply.status = GetParam().status;
  reply.body = GetParam().body;
  s.serve("/page?id=7", reply);

  const FetchResult result = http_get(s.url("/page?id=7"), trusting(s));

  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(result.body, GetParam().body);
  // A single request also for 404 and 500: an error status is handed back and not tried again.
  EXPECT_EQ(s.request_count("/page?id=7"), 1u);
}

// The explicit length 5 keeps what follows the null character in BinaryBytes; built from the
// literal alone, the string would end after "a". The last argument turns each case's name into
// part of the test's name, so names must be unique and hold letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Statuses, FetchReturnsBodyAndStatus,
    ::testing::Values(StatusCase{"Ok", 200, "<html>watch page</html>"},
                      StatusCase{"NotFound", 404, "no such segment"},
                      StatusCase{"ServerError", 500, "server trouble"},
                      StatusCase{"EmptyBody", 200, ""},
                      StatusCase{"BinaryBytes", 200, std::string("a\0b\xff\x80", 5)},
                      StatusCase{"ThreeMegabytes", 200, big_body(3 << 20)}),
    [](const ::testing::TestParamInfo<StatusCase>& p) { return p.param.name; });

// Shares its suite name with the parameterized fixture without a clash, since the instantiated
// cases are registered under the prefix "Statuses/".
TEST(FetchReturnsBodyAndStatus, UnknownPathGivesTheServers404Body) {
  site::TestSite s;
  const FetchResult result = http_get(s.url("/missing.ts"), trusting(s));
  EXPECT_EQ(result.status, 404);
  EXPECT_EQ(result.body, "not found");
}

// --- Retry-After: the last response head's, for the caller. ---

TEST(FetchRetryAfter, ComesFromTheLastResponseHeadOfEachCall) {
  site::TestSite s;
  const auto reply = [](int status, std::vector<std::pair<std::string, std::string>> headers) {
    site::Reply r;
    r.status = status;
    r.body = "body";
    r.headers = std::move(headers);
    return r;
  };
  s.serve("/busy", reply(503, {{"Retry-After", "7"}}));
  s.serve("/now", reply(429, {{"Retry-After", "0"}}));
  s.serve("/dated", reply(429, {{"Retry-After", "Fri, 31 Dec 2060 23:59:59 GMT"}}));
  s.serve("/unreadable", reply(503, {{"Retry-After", "later"}}));
  s.serve("/plain", reply(200, {}));
  site::Reply redirect = reply(302, {{"Retry-After", "5"}});
  redirect.location = s.url("/plain");
  s.serve("/redirect", redirect);

  // Starts at a value that no reply gives, so a call that left it untouched would be noticed.
  std::optional<std::int64_t> retry_after = 99;
  FetchOptions options = trusting(s);
  options.retry_after_seconds = &retry_after;
  // Returns a copy of the optional as it stands after the call. The same variable serves every
  // call, so a value that is not cleared would carry over into the next comparison.
  const auto fetched = [&](const std::string& target) {
    http_get(s.url(target), options);
    return retry_after;
  };
  EXPECT_EQ(fetched("/busy"), 7);
  // Over the same kept connection, a head without the header leaves no value from before.
  EXPECT_EQ(fetched("/plain"), std::nullopt);
  EXPECT_EQ(fetched("/now"), 0);
  // A date is converted to seconds from now, so the exact number changes with the day and only a
  // lower bound is checked. No value becomes 0 here and fails the comparison.
  EXPECT_GT(fetched("/dated").value_or(0), 1'000'000'000);
  EXPECT_EQ(fetched("/unreadable"), std::nullopt);
  EXPECT_EQ(fetched("/redirect"), std::nullopt);  // the redirect's own is not the final head's

  // A call that fails after the head (its body refused) still gives it.
  retry_after.reset();
  // The value was cleared just before, so the 7 checked below can come only from this call,
  // although the sink throws at the first piece.
  EXPECT_THROW(
      http_get(
          s.url("/busy"), [](long, std::string_view) { throw std::runtime_error("no"); }, options),
      FetchError);
  EXPECT_EQ(retry_after, 7);
}

// --- Only the whole resource, for what is stored as it came. ---

TEST(FetchWholeResource, APartOfTheResourceFailsOnlyWhenTheWholeIsAskedFor) {
  site::TestSite s;
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> cause;  // with whole_resource
  };
  // Each case is fetched twice, first without whole_resource, where all of them must be accepted,
  // then with it, where `cause` says what is refused. The names double as paths on the site.
  const std::vector<Case> cases = {
      {"whole", 200, "abcdef", {}, std::nullopt},
      {"partialContent", 206, "abcdef", {{"Content-Range", "bytes 0-5/100"}},
       "HTTP 206: only a part of the resource"},
      {"emptyPartialContent", 206, "", {}, "HTTP 206: only a part of the resource"},
      {"contentRange", 200, "abcdef", {{"content-range", "bytes 0-5/6"}},
       "a Content-Range: only a part of the resource"},
      // Besides the site's own Content-Length: 6. libcurl takes one of them as it is.
      {"twoLengths", 200, "abcdef", {{"Content-Length", "4"}},
       "two different Content-Length headers"},
      {"oneLengthTwice", 200, "abcdef", {{"Content-Length", "6"}}, std::nullopt},
      // A failure status is the caller's to judge, whatever else the head says.
      {"rangeNotSatisfiable", 416, "no", {{"Content-Range", "bytes */100"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    site::Reply reply;
    reply.status = c.status;
    reply.body = c.body;
    reply.headers = c.headers;
    s.serve("/" + c.name, reply);
    FetchOptions options = trusting(s);
    // A length the body does not have leaves bytes on the connection: never reused.
    options.reuse_connection = false;
    // The two differing lengths pass here as well: without whole_resource the call takes the body
    // as libcurl delimits it, and nothing is said about its size.
    EXPECT_NO_THROW(http_get(s.url("/" + c.name), options)) << c.name;
    options.whole_resource = true;
    std::size_t sunk = 0;
    // Stays without a value when the call returns normally, so one comparison of optionals covers
    // both the accepted cases and the exact text of the refused ones.
    std::optional<std::string> cause;
    try {
      http_get(
          s.url("/" + c.name), [&](long, std::string_view piece) { sunk += piece.size(); },
          options);
    } catch (const FetchError& e) {
      cause = message_text(e.cause(), Language::english);
    }
    EXPECT_EQ(cause, c.cause) << c.name;
    if (c.cause) {
      // The refusal has to come from the head alone. A caller that writes pieces to disk as they
      // arrive must not have stored anything by then.
      EXPECT_EQ(sunk, 0u) << c.name;
    }
  }
  // Only the final head counts: a redirect's Content-Range is not the resource's.
  site::Reply hop;
  hop.status = 302;
  // Relies on "/whole", which the loop above left registered on the site. The redirect carries a
  // Content-Range that would refuse the fetch if it were counted.
  hop.location = s.url("/whole");
  hop.headers = {{"Content-Range", "bytes 0-5/100"}};
  s.serve("/hop", hop);
  FetchOptions options = trusting(s);
  options.whole_resource = true;
  EXPECT_EQ(http_get(s.url("/hop"), options).body, "abcdef");
}

// --- Content-Type: the answering response's, for a sink that tells a page from data. ---

TEST(FetchContentType, TheSinkSeesTheTypeOfTheResponseItsPiecesBelongTo) {
  site::TestSite s;
  site::Reply page;
  page.body = std::string(300000, '<');
  page.content_type = "text/html; charset=utf-8";
  site::Reply redirect;
  redirect.status = 302;
  redirect.body = "moved";
  redirect.content_type = "text/plain";
  redirect.location = s.url("/page");
  s.serve("/page", page);
  s.serve("/moved", redirect);
  // Builds the reply in a lambda called on the spot, so the changed reply needs no name in the
  // test.
  s.serve("/untyped", [] {
    site::Reply r;
    r.body = "data";
    r.content_type = "";
    return r;
  }());

  // A value no reply gives: if the first piece reached the sink before the type was set, "stale"
  // would be recorded in `seen`.
  std::string type = "stale";
  FetchOptions options = trusting(s);
  options.content_type = &type;
  std::vector<std::string> seen;
  // Captures `type` by reference and copies its value at each piece, which records what a caller
  // could have read at that moment and not just the value left at the end.
  const BodySink sink = [&](long, std::string_view) { seen.push_back(type); };
  for (const char* target : {"/page", "/moved"}) {
    seen.clear();
    http_get(s.url(target), sink, options);
    // The check on every element passes for an empty list, so a sink that was never called has to
    // be ruled out first.
    ASSERT_FALSE(seen.empty()) << target;
    // Every piece, the first included, and after the call: the final response's.
    EXPECT_THAT(seen, ::testing::Each(std::string("text/html; charset=utf-8"))) << target;
    EXPECT_EQ(type, "text/html; charset=utf-8") << target;
  }
  // `type` still holds the HTML type from the loop, so the call must actively clear it for a
  // response that names none.
  http_get(s.url("/untyped"), options);
  EXPECT_EQ(type, "");
}

// --- Redirects: followed up to 30, only to http and https. ---

TEST(FetchRedirects, ThirtyAreFollowed) {
  site::TestSite s;
  s.serve_redirect_chain("/hop", 30, "arrived");
  const FetchResult result = http_get(s.url("/hop"), trusting(s));
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "arrived");
  // Thirty redirects make 31 requests, from "/hop" to "/hop/30". One request for the last path
  // shows that the end of the chain was really reached.
  EXPECT_EQ(s.request_count("/hop/30"), 1u);
}

TEST(FetchRedirects, ThirtyOneFail) {
  site::TestSite s;
  s.serve_redirect_chain("/hop", 31, "arrived");
  const std::string message = failure_of(s.url("/hop"), trusting(s));
  expect_one_line_naming(message, s.url("/hop"));
  // The limit acts before the thirty-first redirect is followed, so the address it points to is
  // not asked for.
  EXPECT_EQ(s.request_count("/hop/31"), 0u);
}

TEST(FetchRedirects, ToAnotherPathOnTheSiteIsFollowed) {
  site::TestSite s;
  site::Reply absolute;
  absolute.status = 301;
  absolute.location = s.url("/second");
  s.serve("/first", absolute);
  site::Reply relative;
  relative.status = 307;
  // A relative target is resolved against the address that answered, keeping scheme, host and
  // port, and its query must survive. The log below then shows each hop requested once and in
  // order.
  relative.location = "/third?x=1";
  s.serve("/second", relative);
  s.serve_body("/third?x=1", "final");

  const FetchResult result = http_get(s.url("/first"), trusting(s));

  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "final");
  EXPECT_THAT(s.request_log(), ::testing::ElementsAre("/first", "/second", "/third?x=1"));
}

TEST(FetchRedirects, ToAFileAddressFailsWithoutOpeningTheFile) {
  site::TestSite s;
  WatchedFile file;
  site::Reply hop;
  hop.status = 302;
  hop.location = "file://" + file.path();
  s.serve("/video", hop);

  const std::string message = failure_of(s.url("/video"), trusting(s));

  expect_one_line_naming(message, s.url("/video"));
  EXPECT_THAT(message, Not(HasSubstr("secret")));
  // Asked after the fetch has ended, because was_opened() reads the pipe itself and would
  // otherwise take the place of the reader it looks for.
  EXPECT_FALSE(file.was_opened());
}

TEST(FetchRedirects, ToOtherSchemesFailWithoutConnecting) {
  site::TestSite s;
  site::SilentPort port;
  const std::string authority = "127.0.0.1:" + std::to_string(port.port());
  for (const std::string scheme : {"ftp", "gopher", "dict", "telnet", "ldap"}) {
    SCOPED_TRACE(scheme);
    site::Reply hop;
    hop.status = 302;
    hop.location = scheme + "://" + authority + "/x";
    s.serve("/" + scheme, hop);
    expect_one_line_naming(failure_of(s.url("/" + scheme), trusting(s)), s.url("/" + scheme));
  }
  // One listener serves all five schemes, so a connection made for any of them would show here.
  // Checking after the loop is enough.
  EXPECT_FALSE(port.was_contacted());
}

// --- Only absolute http and https addresses are fetched at all. ---

TEST(FetchOnlyAbsoluteHttpAddresses, OthersFailBeforeAnythingIsRead) {
  site::TestSite s;
  site::SilentPort port;
  WatchedFile file;
  const std::string site_authority = s.base_url().substr(std::string("https://").size());
  const std::string silent_authority = "127.0.0.1:" + std::to_string(port.port());
  const std::vector<std::string> addresses = {
      "file://" + file.path(),
      "file:///etc/passwd",
      "ftp://" + silent_authority + "/x",
      "gopher://" + silent_authority + "/",
      "dict://" + silent_authority + "/d:word",
      "relative/path",
      "/absolute/path",
      "",
      site_authority + "/ok",
      "//" + site_authority + "/ok",
  };
  s.serve_body("/ok", "must not be read");
  for (const auto& address : addresses) {
    SCOPED_TRACE(address);
    // For the empty address the check for its name holds trivially; what remains is that the
    // message has some text and stays on one line.
    expect_one_line_naming(failure_of(address, trusting(s)), address);
  }
  // The failures alone would not show when they happened. The empty log, the untouched port and
  // the unread pipe show that each address was turned down before any connection or file was
  // opened.
  EXPECT_THAT(s.request_log(), IsEmpty());
  EXPECT_FALSE(port.was_contacted());
  EXPECT_FALSE(file.was_opened());
}

TEST(FetchOnlyAbsoluteHttpAddresses, AnAddressHoldingALineFeedOrBlankIsNamedForIt) {
  site::TestSite s;
  s.serve_body("/a", "must not be read");
  // The string passed in holds a real line feed, while the expected message holds a backslash and
  // the letter n: two characters that keep the message on one line.
  const std::string line_feed = failure_of(s.url("/a\nb"), trusting(s));
  EXPECT_THAT(line_feed, HasSubstr(s.url("/a\\nb")));  // shown escaped, on one line
  EXPECT_EQ(line_feed.find('\n'), std::string::npos);
  EXPECT_THAT(line_feed, HasSubstr("the address holds a line feed"));
  EXPECT_THAT(failure_of(s.url("/a b"), trusting(s)), HasSubstr("the address holds a blank"));
  EXPECT_THAT(failure_of(s.url("/a\tb"), trusting(s)),
              HasSubstr("the address holds a control character"));
  EXPECT_THAT(s.request_log(), IsEmpty());
}

// A page may name an address of megabytes: the failure shows its first 200 characters.
TEST(FetchOnlyAbsoluteHttpAddresses, AVeryLongAddressIsNamedByItsStart) {
  site::TestSite s;
  const std::string start = s.url("/");
  // The line feed stands after 100,000 letters, far beyond the part that is shown, and must still
  // be found: the check covers the whole address and only the message is shortened. With a start
  // of 24 characters, 176 letters follow before the ellipsis.
  const std::string message = failure_of(start + std::string(100000, 'a') + "\nb", trusting(s));
  EXPECT_EQ(message, "GET " + start + std::string(200 - start.size(), 'a') +
                         "… failed: the address holds a line feed");
  EXPECT_THAT(s.request_log(), IsEmpty());
}

TEST(FetchOnlyAbsoluteHttpAddresses, HttpAndHttpsAreFetched) {
  site::TestSite s;
  s.serve_body("/ok", "fine");
  EXPECT_EQ(http_get(s.url("/ok"), trusting(s)).body, "fine");
  // The site speaks TLS only, so plain http reaches it but gets no valid answer: the call is
  // attempted (the server sees the connection) and fails as a network failure would.
  const std::string plain = "http://" + s.base_url().substr(std::string("https://").size()) + "/ok";
  // trusting() limits the wait, so a TLS server that stays silent on a plain request cannot hold
  // the test.
  expect_one_line_naming(failure_of(plain, trusting(s)), plain);
}

// --- Content codings: gzip and deflate offered for documents, identity alone otherwise; an
// answer coded either way is decoded here and taken only when its coded stream is whole. ---

class FetchDecodesContentEncodings : public ::testing::TestWithParam<std::string> {};

TEST_P(FetchDecodesContentEncodings, BodyComesBackDecoded) {
  site::TestSite s;
  std::string text;
  // Makes a playlist of 5,000 repetitive entries, the kind of text that gains from compression,
  // and large enough for decoding to take more than one small step.
  for (int i = 0; i < 5000; ++i) text += "#EXTINF:4.0,\nseg-" + std::to_string(i) + ".ts\n";
  site::Reply reply;
  reply.body = text;
  reply.content_type = "application/vnd.apple.mpegurl";
  reply.content_encoding = GetParam();
  s.serve("/list.m3u8", reply);

  EXPECT_EQ(http_get(s.url("/list.m3u8"), trusting(s)).body, text);
}

TEST_P(FetchDecodesContentEncodings, UndecodableBodyFails) {
  site::TestSite s;
  site::Reply reply;
  reply.body = std::string(10000, 'x');
  reply.content_encoding = GetParam();
  reply.corrupt_encoding = true;
  s.serve("/broken", reply);

  expect_one_line_naming(failure_of(s.url("/broken"), trusting(s)), s.url("/broken"));
}

INSTANTIATE_TEST_SUITE_P(Encodings, FetchDecodesContentEncodings,
                         ::testing::Values("gzip", "deflate"));

// One way of coding or mislabelling an answer. The tests fill in a plain reply first and then let
// `make` change it, so `make` overrides whatever was set before it.
struct CodedAnswer {
  const char* name;
  std::function<void(site::Reply&)> make;
  std::string failure;  // what the failure says; empty: the body comes back decoded
};

// libcurl's own decoder takes a coded stream that stops early for whole; so an answer cut
// where HTTP cannot see it (its length announced as sent, or its chunks ended properly).
TEST(FetchContentCodings, ACodedAnswerIsTakenOnlyWholeWhateverWasOffered) {
  const std::string body = big_body(300000);
  // The inner lambda must capture by value: it is stored in the table and runs long after these
  // parameters are gone.
  const auto coded = [](const char* coding, bool chunked, bool cut) {
    return [=](site::Reply& r) {
      r.content_encoding = coding;
      r.chunked = chunked;
      r.cut_encoding = cut;
    };
  };
  const CodedAnswer cases[] = {
      {"gzip with a length", coded("gzip", false, false), ""},
      {"gzip in chunks", coded("gzip", true, false), ""},
      {"deflate in chunks", coded("deflate", true, false), ""},
      {"gzip cut, with a length", coded("gzip", false, true),
       "the gzip-encoded body is cut short"},
      {"gzip cut, in chunks", coded("gzip", true, true), "the gzip-encoded body is cut short"},
      {"deflate cut, with a length", coded("deflate", false, true),
       "the deflate-encoded body is cut short"},
      {"deflate cut, in chunks", coded("deflate", true, true),
       "the deflate-encoded body is cut short"},
      {"gzip damaged", [](site::Reply& r) {
         r.content_encoding = "gzip";
         r.corrupt_encoding = true;
       }, "the gzip-encoded body is damaged (invalid block type)"},
      {"labelled gzip and not", [](site::Reply& r) { r.headers = {{"Content-Encoding", "gzip"}}; },
       "the gzip-encoded body is damaged (incorrect header check)"},
      {"a coding not handled", [](site::Reply& r) { r.headers = {{"Content-Encoding", "br"}}; },
       "unsupported content coding \"br\""},
      {"two headers, one not handled", [](site::Reply& r) {
         r.content_encoding = "gzip";
         r.headers = {{"Content-Encoding", "compress"}};
       }, "unsupported content coding \"compress\""},
  };
  site::TestSite s;
  for (const CodedAnswer& c : cases) {
    site::Reply reply;
    reply.body = body;
    c.make(reply);
    s.serve("/coded", reply);
    // The same registered reply is fetched with and without the offer, since a server may code its
    // answer without being asked. Linking whole_resource to the opposite value runs both of its
    // settings through every coding without doubling the cases.
    for (const bool offer : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (offer ? ", offered" : ", not offered"));
      FetchOptions options = trusting(s);
      options.offer_compression = offer;
      options.whole_resource = !offer;
      if (c.failure.empty()) {
        EXPECT_EQ(http_get(s.url("/coded"), options).body, body);
      } else {
        // The whole line is compared, so a cut stream cannot pass for a damaged one or for a
        // network failure.
        EXPECT_EQ(failure_of(s.url("/coded"), options),
                  "GET " + s.url("/coded") + " failed: " + c.failure);
      }
    }
  }
  // Nothing at all is an empty body, whatever it is labelled with.
  site::Reply empty;
  // A zero-byte body is no valid gzip stream, yet there is nothing to decode and the call must
  // succeed, unlike the cut streams above, where coded bytes did arrive.
  empty.headers = {{"Content-Encoding", "gzip"}};
  s.serve("/empty", empty);
  EXPECT_EQ(http_get(s.url("/empty"), trusting(s)).body, "");
}

// A caller that refuses the status (a busy answer, say) learns it, and gives its own reason,
// whatever the body's coding.
TEST(FetchContentCodings, AnUndecodableBodyShowsItsStatusToTheSinkFirst) {
  const CodedAnswer cases[] = {
      {"cut", [](site::Reply& r) { r.cut_encoding = true; }, ""},
      {"damaged", [](site::Reply& r) { r.corrupt_encoding = true; }, ""},
      {"not handled", [](site::Reply& r) {
         // Taking away the gzip coding set as the default leaves "br" as the sole label, so the
         // failure comes from the unsupported name and not from the stream.
         r.content_encoding.clear();
         r.headers = {{"Content-Encoding", "br"}};
       }, ""},
  };
  site::TestSite s;
  for (const CodedAnswer& c : cases) {
    SCOPED_TRACE(c.name);
    site::Reply reply;
    reply.status = 503;
    reply.body = "busy";
    reply.content_encoding = "gzip";
    // Runs after the defaults above, which the "cut" and "damaged" cases need: they set just the
    // flag and rely on gzip being chosen already.
    c.make(reply);
    s.serve("/busy", reply);
    std::vector<long> statuses;
    try {
      http_get(
          s.url("/busy"),
          [&](long status, std::string_view) {
            statuses.push_back(status);
            throw std::runtime_error("HTTP " + std::to_string(status));
          },
          trusting(s));
      ADD_FAILURE() << "no failure";
    } catch (const FetchError& e) {
      // The sink's reason wins over the decoding failure, so a busy server is reported as HTTP 503
      // and not as a damaged body.
      EXPECT_EQ(message_text(e.cause(), Language::english), "HTTP 503");
    }
    // Exactly one entry: the sink learns the status once and is not called again after it has
    // thrown.
    EXPECT_EQ(statuses, std::vector<long>{503});
  }
}

// --- The body piece by piece, and a limit on the body. ---

TEST(FetchToASink, PiecesMakeTheWholeBodyAndCarryTheStatus) {
  site::TestSite s;
  const std::string body = big_body(3 << 20);
  site::Reply reply;
  // A partial-content status is accepted because whole_resource is off by default. It also differs
  // from the usual 200, so a status filled in by habit would be noticed.
  reply.status = 206;
  reply.body = body;
  s.serve("/seg", reply);
  std::string got;
  std::set<long> statuses;
  int pieces = 0;
  const long status = http_get(
      s.url("/seg"),
      [&](long piece_status, std::string_view piece) {
        got.append(piece);
        statuses.insert(piece_status);
        ++pieces;
      },
      trusting(s));
  EXPECT_EQ(status, 206);
  EXPECT_EQ(got, body);
  EXPECT_EQ(statuses, std::set<long>{206});
  EXPECT_GT(pieces, 1);
}

TEST(FetchToASink, AThrowingSinkAbandonsTheTransferWithItsMessageAsTheCause) {
  site::TestSite s;
  site::Reply reply;
  // 32 MiB leaves a wide gap between a transfer that is dropped and one that is read to its end.
  // The sink throws just past 1 MiB, and the bound of 8 MiB on what it took tells the two apart.
  reply.body = big_body(32 << 20);
  s.serve("/seg", reply);
  s.serve_body("/next", "next");
  std::size_t taken = 0;
  try {
    http_get(
        s.url("/seg"),
        [&](long, std::string_view piece) {
          taken += piece.size();
          if (taken > (1 << 20)) throw std::runtime_error("cannot write\nthe file");
        },
        trusting(s));
    ADD_FAILURE() << "no failure";
  } catch (const FetchError& e) {
    // The text of a foreign exception is treated as outside text: its line feed comes out escaped,
    // in the full message and in the cause alike.
    EXPECT_EQ(message_text(e.said(), Language::english),
              "GET " + s.url("/seg") + " failed: cannot write\\nthe file");
    EXPECT_EQ(message_text(e.cause(), Language::english), "cannot write\\nthe file");
  }
  EXPECT_LT(taken, std::size_t{8} << 20);
  // The thread's next call is unaffected.
  EXPECT_EQ(http_get(s.url("/next"), trusting(s)).body, "next");
}

TEST(FetchLimit, BodyUpToTheLimitIsKeptAndOneByteMoreFailsNamingTheLimit) {
  site::TestSite s;
  s.serve_body("/exact", big_body(1 << 20));
  // The limit is 1,048,576 bytes and this body has 1,048,577, so the two replies lie on either
  // side of the boundary and show that the limit itself is still allowed.
  s.serve_body("/over", big_body((1 << 20) + 1));
  FetchOptions options = trusting(s);
  options.max_body_bytes = 1 << 20;
  EXPECT_EQ(http_get(s.url("/exact"), options).body, big_body(1 << 20));
  EXPECT_EQ(failure_of(s.url("/over"), options),
            "GET " + s.url("/over") + " failed: the body exceeds the limit of 1 MiB");
  // The same body that was just accepted fails under a smaller limit. 1000 is no whole number of
  // MiB, so the message gives it in bytes.
  options.max_body_bytes = 1000;
  EXPECT_EQ(failure_of(s.url("/exact"), options),
            "GET " + s.url("/exact") + " failed: the body exceeds the limit of 1000 bytes");
}

TEST(FetchLimit, CountsTheDecodedBody) {
  site::TestSite s;
  // 3,145,733 bytes once both codings are undone. The odd 5 bytes keep the end from falling on a
  // round block size.
  const std::uint64_t expanded = (std::uint64_t{3} << 20) + 5;
  site::Reply reply;
  reply.body = site::double_gzip(expanded, 'a');
  reply.headers = {{"Content-Encoding", "gzip, gzip"}};
  s.serve("/doc", reply);
  // Shows that the coded body is far below the 2 MiB limit used at the end. If the bytes on the
  // wire were counted, that last fetch would succeed.
  ASSERT_LT(reply.body.size(), 1000u);
  FetchOptions options = trusting(s);
  EXPECT_EQ(http_get(s.url("/doc"), options).body, std::string(expanded, 'a'));
  options.max_body_bytes = 2 << 20;
  EXPECT_THAT(failure_of(s.url("/doc"), options), HasSubstr("the body exceeds the limit of 2 MiB"));
}

TEST(FetchLimit, NoBodyPassesTheLargestLimitWhateverTheCallerAsksAndPastItIsBodyOverLimit) {
  site::TestSite s;
  site::Reply bomb;
  // One byte more than the largest limit, 268,435,457 bytes after decoding. Coding it twice keeps
  // the reply small enough to serve with ease.
  bomb.body = site::double_gzip(kMaxBodyBytes + 1, 'a');
  bomb.headers = {{"Content-Encoding", "gzip, gzip"}};
  s.serve("/bomb", bomb);
  // No limit, one byte above the cap, and 1 TiB. All three must come down to kMaxBodyBytes, since
  // a caller can lower the cap but not raise it.
  const std::optional<std::uint64_t> asked[] = {std::nullopt, kMaxBodyBytes + 1,
                                                std::uint64_t{1} << 40};
  for (const auto& limit : asked) {
    SCOPED_TRACE(limit.value_or(0));
    FetchOptions options = trusting(s);
    options.max_body_bytes = limit;
    std::uint64_t taken = 0;
    try {
      http_get(
          s.url("/bomb"), [&](long, std::string_view piece) { taken += piece.size(); }, options);
      ADD_FAILURE() << "the body was taken whole";
    } catch (const BodyOverLimit& e) {
      EXPECT_EQ(message_text(e.cause(), Language::english),
                "the body exceeds the limit of 256 MiB");
    }
    // The sink gets every byte up to the limit and not the one beyond it, so what a caller has
    // stored stays within the limit even when the call fails.
    EXPECT_EQ(taken, kMaxBodyBytes);
  }
  // Other failures are not taken for it.
  site::Reply cut;
  cut.body = big_body(100000);
  cut.cut_mid_body = true;
  s.serve("/cut", cut);
  try {
    http_get(s.url("/cut"), trusting(s));
    ADD_FAILURE() << "no failure";
  } catch (const BodyOverLimit&) {
    ADD_FAILURE() << "a cut body is not over the limit";
  } catch (const FetchError&) {
  }
}

// --- A response head: too large is said so. ---

TEST(FetchResponseHead, TooLargeIsSaidSoAndOneOfTheUsualSizeIsRead) {
  struct HeadCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;
    bool too_large;
  };
  std::vector<std::pair<std::string, std::string>> many_lines;
  // Each line is around 100 bytes with its name and line end, about 314,000 bytes in all, above
  // the 262,144 of kMaxResponseHeadBytes. No single line is long, so it is the total that has to
  // be noticed.
  for (int i = 0; i < 3000; ++i)
    many_lines.emplace_back("X-Line-" + std::to_string(i), std::string(90, 'b'));
  std::vector<std::pair<std::string, std::string>> hundred_kilobytes;
  // About 101,000 bytes in all, less than half the limit, so a head much larger than usual is
  // still read.
  for (int i = 0; i < 100; ++i)
    hundred_kilobytes.emplace_back("X-Line-" + std::to_string(i), std::string(1000, 'c'));
  const HeadCase cases[] = {
      {"one line of a megabyte", {{"X-Long", std::string(1 << 20, 'a')}}, true},
      {"3,000 lines of 100 bytes", many_lines, true},
      {"100 lines of a kilobyte", hundred_kilobytes, false},
  };
  site::TestSite s;
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    site::Reply reply;
    reply.body = "body";
    reply.headers = c.headers;
    s.serve("/head", reply);
    if (c.too_large) {
      EXPECT_EQ(failure_of(s.url("/head"), trusting(s)),
                "GET " + s.url("/head") + " failed: the server's response headers are too large");
    } else {
      EXPECT_EQ(http_get(s.url("/head"), trusting(s)).body, "body");
    }
  }
}

// Collects the codings named in all Accept-Encoding headers of a request, split at commas and
// trimmed. Order and repetition are lost on purpose of the comparison; a parameter such as ";q=0"
// would stay in its token and make the sets differ.
std::set<std::string> offered_encodings(const site::SeenRequest& request) {
  std::set<std::string> tokens;
  for (const auto& [name, value] : request.headers) {
    if (strcasecmp(name.c_str(), "Accept-Encoding") != 0) continue;
    std::size_t start = 0;
    // For "gzip, deflate", 13 characters long, the first round takes 0 to 4 and goes on at 5; the
    // second finds no comma, takes the rest and sets start to 14, which ends the loop. An empty
    // value still gives one empty token, so an empty header is not mistaken for a missing one.
    while (start <= value.size()) {
      std::size_t end = value.find(',', start);
      if (end == std::string::npos) end = value.size();
      std::string token = value.substr(start, end - start);
      token.erase(0, token.find_first_not_of(" \t"));
      token.erase(token.find_last_not_of(" \t") + 1);
      tokens.insert(token);
      start = end + 1;
    }
  }
  return tokens;
}

TEST(FetchOffersEncodings, ExactlyGzipAndDeflateOrIdentityAlone) {
  site::TestSite s;
  s.serve_body("/a", "x");
  http_get(s.url("/a"), trusting(s));
  FetchOptions identity = trusting(s);
  identity.offer_compression = false;
  http_get(s.url("/a"), identity);
  // Asserted and not merely expected, because the lines below index both requests.
  ASSERT_EQ(s.requests().size(), 2u);
  EXPECT_EQ(offered_encodings(s.requests()[0]), (std::set<std::string>{"deflate", "gzip"}));
  EXPECT_EQ(offered_encodings(s.requests()[1]), (std::set<std::string>{"identity"}));
}

// --- TLS: certificates and host names are checked. ---

TEST(FetchChecksCertificates, TrustedCertificateForTheHostWorks) {
  site::TestSite s;
  s.serve_body("/ok", "trusted");
  EXPECT_EQ(http_get(s.url("/ok"), trusting(s)).body, "trusted");
}

TEST(FetchChecksCertificates, CertificateForAnotherHostFails) {
  // The certificate names another host but comes from the CA that trusting() accepts, so the host
  // name is the one thing left to refuse.
  site::TestSite s(site::SiteOptions{"video.example"});
  s.serve_body("/ok", "wrong host");
  expect_one_line_naming(failure_of(s.url("/ok"), trusting(s)), s.url("/ok"));
  // Refusing the certificate must end the call during the handshake. A logged request would mean
  // that the address had already been sent to a server that was not verified.
  EXPECT_THAT(s.request_log(), IsEmpty());
}

TEST(FetchChecksCertificates, CertificateFromAnUntrustedCaFails) {
  site::TestSite s;
  s.serve_body("/ok", "untrusted");
  FetchOptions options;
  options.ca_file = site::make_test_ca("another CA").cert_file;
  expect_one_line_naming(failure_of(s.url("/ok"), options), s.url("/ok"));
  EXPECT_THAT(s.request_log(), IsEmpty());
}

TEST(FetchChecksCertificates, SystemStoreDoesNotTrustTheTestCa) {
  site::TestSite s;
  s.serve_body("/ok", "untrusted");
  // Default options name no CA file, so the system's store decides, and it does not hold the CA
  // made for the tests.
  expect_one_line_naming(failure_of(s.url("/ok"), FetchOptions{}), s.url("/ok"));
  EXPECT_THAT(s.request_log(), IsEmpty());
}

// --- Nothing of the program's own is added to a request, and nothing carries over. ---

bool has_header(const site::SeenRequest& request, const char* name) {
  for (const auto& header : request.headers) {
    if (strcasecmp(header.first.c_str(), name) == 0) return true;
  }
  return false;
}

class FetchAddsNothingOfItsOwn : public ::testing::TestWithParam<bool> {};

TEST_P(FetchAddsNothingOfItsOwn, NoCookieRefererOrUserAgentEvenAfterSetCookie) {
  site::TestSite s;
  site::Reply with_cookie;
  with_cookie.status = 302;
  // The cookie arrives on a redirect, so a cookie store would send it on to "/landing" within the
  // same call, and the followed redirect is also where a Referer would appear.
  with_cookie.location = "/landing";
  with_cookie.headers = {{"Set-Cookie", "session=abc; Path=/"},
                         {"Set-Cookie", "other=1; Path=/; Max-Age=3600"}};
  s.serve("/login", with_cookie);
  site::Reply landing;
  landing.body = "landed";
  landing.headers = {{"Set-Cookie", "late=2; Path=/"}};
  s.serve("/landing", landing);
  s.serve_body("/next", "next");
  FetchOptions options = trusting(s);
  options.reuse_connection = GetParam();

  EXPECT_EQ(http_get(s.url("/login"), options).body, "landed");
  EXPECT_EQ(http_get(s.url("/next"), options).body, "next");
  EXPECT_EQ(http_get(s.url("/next"), options).body, "next");

  const auto requests = s.requests();
  // Four requests from three calls: "/login", the "/landing" it leads to, and "/next" twice. The
  // comparison at the end takes the last two, which ask for the same target.
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& request : requests) {
    SCOPED_TRACE(request.target);
    EXPECT_FALSE(has_header(request, "Cookie"));
    EXPECT_FALSE(has_header(request, "Referer"));
    EXPECT_FALSE(has_header(request, "User-Agent"));
  }
  // Every call asks for the same thing the same way.
  EXPECT_EQ(requests[2].headers, requests[3].headers);
}

INSTANTIATE_TEST_SUITE_P(ReusedOrFreshConnection, FetchAddsNothingOfItsOwn, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "Reused" : "Fresh";
                         });

// --- Time-outs bound each wait for data, not the whole transfer. ---

FetchOptions with_timeout(const site::TestSite& s) {
  FetchOptions options = trusting(s);
  // Lies between the pauses used below: 4 s must pass and 8 s must fail, each with more than a
  // second to spare on a busy machine.
  options.timeout_seconds = 6.2;
  return options;
}

TEST(FetchTimeouts, SilenceOf8SecondsMidBodyFails) {
  site::TestSite s;
  site::Reply reply;
  reply.body = big_body(200000);
  reply.pause_mid_body_s = 8;
  s.serve("/seg.ts", reply);
  const std::string message = failure_of(s.url("/seg.ts"), with_timeout(s));
  expect_one_line_naming(message, s.url("/seg.ts"));
  EXPECT_THAT(message, HasSubstr("timed out"));
}

TEST(FetchTimeouts, SilenceOf8SecondsBeforeTheHeadFails) {
  site::TestSite s;
  site::Reply reply;
  reply.body = "late";
  // No byte has arrived at all here, so this covers the wait for the first byte, while the test
  // above covers silence after the body has begun.
  reply.delay_before_s = 8;
  s.serve("/seg.ts", reply);
  const std::string message = failure_of(s.url("/seg.ts"), with_timeout(s));
  expect_one_line_naming(message, s.url("/seg.ts"));
  EXPECT_THAT(message, HasSubstr("timed out"));
}

TEST(FetchTimeouts, PauseOf4SecondsMidBodyIsFine) {
  site::TestSite s;
  site::Reply reply;
  reply.body = big_body(200000);
  reply.pause_mid_body_s = 4;
  s.serve("/seg.ts", reply);
  EXPECT_EQ(http_get(s.url("/seg.ts"), with_timeout(s)).body, reply.body);
}

TEST(FetchTimeouts, SlowSteadyTransferOf20SecondsSucceeds) {
  site::TestSite s;
  site::Reply reply;
  reply.body = big_body(100000);
  // The transfer lasts three times as long as the time-out, but about 5,000 bytes arrive each
  // second, so no single wait comes near 6.2 s. This fails if the limit is ever applied to the
  // whole call.
  reply.trickle_over_s = 20;
  s.serve("/seg.ts", reply);
  EXPECT_EQ(http_get(s.url("/seg.ts"), with_timeout(s)).body, reply.body);
}

TEST(FetchTimeouts, TimeInASlowSinkIsNotSilence) {
  // A write to a slow disk may take longer than the time-out. Bytes that arrive meanwhile are
  // read as soon as it returns; what counts is the wait after it: here 0.6 s of each 2 s gap.
  site::TestSite s;
  site::Reply reply;
  reply.body = big_body(3);
  reply.trickle_over_s = 4;  // one byte at 0, 2 and 4 s
  s.serve("/seg.ts", reply);
  FetchOptions options = trusting(s);
  options.timeout_seconds = 1;
  std::string got;
  int pieces = 0;
  try {
    http_get(
        s.url("/seg.ts"),
        [&](long, std::string_view piece) {
          // The first two pieces are each held for 1.4 s, longer than the time-out of 1 s. The
          // third is not held, since no wait for data follows it.
          if (++pieces <= 2) std::this_thread::sleep_for(std::chrono::milliseconds(1400));
          got.append(piece);
        },
        options);
  } catch (const FetchError& e) {
    ADD_FAILURE() << message_text(e.said(), Language::english);
  }
  EXPECT_EQ(pieces, 3);
  EXPECT_EQ(got, reply.body);
}

// --- An answer too slow is cut, whatever the time-out; a slow but steady one is not. ---

// The steady clock, running `times` as fast from now on: a minute of the transfer's checks
// passes in a second.
std::function<std::chrono::steady_clock::time_point()> fast_clock(int times) {
  const auto start = std::chrono::steady_clock::now();
  // The start is captured by value, so the clock begins at the present and runs on from there: at
  // 60 times, half a second of real time reads as 30 s. It does not run backwards, as it is
  // derived from the steady clock.
  return [start, times] { return start + (std::chrono::steady_clock::now() - start) * times; };
}

TEST(FetchPace, OnAClockSixtyTimesAsFastTricklesAreCutAndSteadyTransfersAreNot) {
  struct PaceCase {
    std::string name;
    std::size_t size;
    double over_s;      // real seconds; 60 times as long on the transfer's clock
    std::string cause;  // empty: the body comes whole
  };
  const PaceCase cases[] = {
      // 17 bytes, a byte every 15 s on the transfer's clock.
      {"a byte every 15 s", 17, 4, "too slow: under 1 KB in 30 s"},
      // 100 KB in 2 minutes on the transfer's clock, 12 KB every 15 s.
      {"100 KB in 2 minutes", 100000, 2, ""},
  };
  site::TestSite s;
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    site::Reply reply;
    reply.body = big_body(c.size);
    reply.trickle_over_s = c.over_s;
    s.serve("/doc", reply);
    FetchOptions options = trusting(s);
    // On the fast clock this is one real second. The trickle's gaps of 15 s stay well below it, so
    // what cuts that transfer is the pace and not the time-out. The steady case brings about
    // 25,000 bytes in 30 s, far above the 1 KB required.
    options.timeout_seconds = 60;
    options.clock = fast_clock(60);
    const auto start = std::chrono::steady_clock::now();
    if (c.cause.empty()) {
      EXPECT_EQ(http_get(s.url("/doc"), options).body, reply.body);
    } else {
      EXPECT_EQ(failure_of(s.url("/doc"), options), "GET " + s.url("/doc") + " failed: " + c.cause);
      // The 30 s take half a second here: cut well before the trickle's end.
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                c.over_s / 2);
    }
  }
}

TEST(FetchPace, AServerThatNeverAnswersTlsIsCutByTheTimeOutOnTheSameClock) {
  site::SilentPort silent;
  FetchOptions options;
  // One real second on the fast clock. The pace rule starts only once an answer has begun, so
  // during a handshake that gets no reply the time-out is what ends the call. No CA is given,
  // since no certificate ever arrives.
  options.timeout_seconds = 60;
  options.clock = fast_clock(60);
  const auto start = std::chrono::steady_clock::now();
  const std::string url = silent.url("/page");
  EXPECT_EQ(failure_of(url, options), "GET " + url + " failed: timed out: no data for 60 s");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Shows that the connection was made and then waited on, so the failure is not that of a refused
  // port.
  EXPECT_TRUE(silent.was_contacted());
}

// --- Failures: one line naming the address and the cause. ---

TEST(FetchFailures, AreOneLineNamingTheAddress) {
  site::TestSite s;
  site::Reply cut;
  cut.body = big_body(100000);
  cut.cut_mid_body = true;
  s.serve("/cut", cut);
  site::Reply reset;
  reset.reset_connection = true;
  reset.body = "never sent";
  s.serve("/reset", reset);
  const int free_port = site::refusing_port();

  const std::vector<std::string> urls = {
      s.url("/cut"),
      s.url("/reset"),
      "https://127.0.0.1:" + std::to_string(free_port) + "/refused",
      s.url("/line\nbreak"),
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    const std::string message = failure_of(url, trusting(s));
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // An address with a line feed is shown escaped, so its raw form cannot be found in the message
    // and this check is left out for it.
    if (url.find('\n') == std::string::npos) expect_one_line_naming(message, url);
  }
  // One request each: a body cut short or a connection reset is reported to the caller and not
  // tried again here.
  EXPECT_EQ(s.request_count("/cut"), 1u);
  EXPECT_EQ(s.request_count("/reset"), 1u);
}

TEST(FetchFailures, LeaveLaterCallsOnTheSameThreadUnaffected) {
  site::TestSite s;
  const std::string body = big_body(100000);
  site::Reply good;
  good.body = body;
  site::Reply cut = good;
  cut.cut_mid_body = true;
  // The first request for "/seg.ts" gets the cut reply and later ones the good one. So this
  // address has to come first in the list of failures below, before any good fetch uses up the cut
  // reply.
  s.serve_sequence("/seg.ts", {cut}, good);
  site::Reply reset;
  reset.reset_connection = true;
  s.serve("/reset", reset);
  site::Reply to_ftp;
  to_ftp.status = 302;
  to_ftp.location = "ftp://127.0.0.1:1/x";
  s.serve("/to-ftp", to_ftp);
  s.serve_redirect_chain("/hop", 31, "never");
  site::Reply corrupt = good;
  corrupt.content_encoding = "gzip";
  corrupt.corrupt_encoding = true;
  s.serve("/corrupt", corrupt);
  FetchOptions untrusted;
  // Used for "/seg.ts" after good calls have left a trusted connection open. That connection must
  // not serve a call with other roots, or the certificate would go unchecked and the fetch would
  // succeed.
  untrusted.ca_file = site::make_test_ca("another CA").cert_file;

  // Each failure kind, then a good call on the same thread (and so the same kept connection).
  const std::vector<std::pair<std::string, FetchOptions>> failures = {
      {s.url("/seg.ts"), trusting(s)},    {s.url("/reset"), trusting(s)},
      {s.url("/to-ftp"), trusting(s)},    {s.url("/hop"), trusting(s)},
      {s.url("/corrupt"), trusting(s)},   {s.url("/seg.ts"), untrusted},
      {"file:///etc/passwd", trusting(s)}};
  for (const auto& [url, options] : failures) {
    SCOPED_TRACE(url);
    // The text is not needed, but failure_of still reports a fetch that succeeds, so each entry
    // has to fail before the good call means anything.
    failure_of(url, options);
    try {
      EXPECT_EQ(http_get(s.url("/seg.ts"), trusting(s)).body, body);
    } catch (const FetchError& e) {
      ADD_FAILURE() << message_text(e.said(), Language::english);
    }
  }
}

// --- Cancellation abandons a transfer in flight. ---

TEST(FetchCancellation, AbandonsAWaitingTransferWithinAboutTwoSeconds) {
  site::TestSite s;
  site::Reply silent;
  silent.body = "late";
  silent.delay_before_s = 60;
  s.serve("/silent", silent);
  site::Reply slow;
  slow.body = big_body(100000);
  // About 1,667 bytes a second, enough for the pace rule and without long silence, so nothing but
  // the cancel flag ends this one early. "/silent" covers the other state, a wait with no data at
  // all.
  slow.trickle_over_s = 60;
  s.serve("/slow", slow);

  for (const std::string target : {"/silent", "/slow"}) {
    SCOPED_TRACE(target);
    std::atomic<bool> cancel{false};
    FetchOptions options = trusting(s);
    options.cancel = &cancel;
    // The flag turns true half a second into the fetch, from another thread, while this one is
    // blocked in http_get.
    std::thread canceller([&cancel] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string message = failure_of(s.url(target), options);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The thread holds a reference to `cancel`, so it must be joined before the flag goes out of
    // scope at the end of this round.
    canceller.join();
    expect_one_line_naming(message, s.url(target));
    // Generous: the point is that it does not wait for the server's 60 s.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
  }
}

// --- Proxies: given explicitly by the caller, never taken from the environment here. ---

SystemProxy through_https_proxy(const std::string& proxy, const std::string& no_proxy = "") {
  // Fills in just the proxy for https addresses and the list of exceptions, as the site speaks TLS
  // only. The result is kept in a variable by each test, because FetchOptions stores a pointer to
  // it.
  SystemProxy settings;
  settings.settings.variables.https_proxy = proxy;
  settings.settings.variables.no_proxy = no_proxy;
  return settings;
}

std::string authority_of(const site::TestSite& s) {
  return s.base_url().substr(std::string("https://").size());
}

TEST(FetchThroughAProxy, ChecksTheSitesCertificateEndToEnd) {
  site::TestSite s;
  s.serve_body("/a", "through");
  site::HttpProxy proxy;
  const SystemProxy settings = through_https_proxy("http://" + proxy.authority());

  FetchOptions trusted = trusting(s);
  trusted.proxy = &settings;
  EXPECT_EQ(http_get(s.url("/a"), trusted).body, "through");

  // A CA that did not sign the site's certificate: the tunnel does not stand in for it.
  FetchOptions untrusted = trusted;
  untrusted.ca_file = site::make_test_ca("another CA").cert_file;
  const std::string message = failure_of(s.url("/a"), untrusted);
  expect_one_line_naming(message, s.url("/a"));
  EXPECT_THAT(message, HasSubstr("proxy http://" + proxy.authority()));
  // Two tunnels for two calls: the second opened its own and did not continue on the connection
  // checked against the first CA. The site saw one request, so the second ended at the
  // certificate, before anything was asked inside the tunnel.
  EXPECT_EQ(proxy.connects_to(authority_of(s)), 2u);
  EXPECT_EQ(s.request_count("/a"), 1u);
}

TEST(FetchThroughAProxy, AnHttpsProxyIsReachedOverTlsWithItsCertificateChecked) {
  site::TestSite s;
  s.serve_body("/a", "through TLS");
  site::HttpProxy inner;
  // Puts TLS in front of the plain proxy, so the client checks two certificates in turn: that of
  // the proxy, then that of the site inside the tunnel.
  site::TlsFront front(inner.port());
  const std::string address = "https://127.0.0.1:" + std::to_string(front.port());
  const SystemProxy settings = through_https_proxy(address);
  FetchOptions trusted = trusting(s);
  trusted.proxy = &settings;
  EXPECT_EQ(http_get(s.url("/a"), trusted).body, "through TLS");
  EXPECT_EQ(inner.connects_to(authority_of(s)), 1u);

  FetchOptions untrusted = trusted;
  untrusted.ca_file = site::make_test_ca("another CA").cert_file;
  const std::string message = failure_of(s.url("/a"), untrusted);
  expect_one_line_naming(message, s.url("/a"));
  EXPECT_THAT(message, HasSubstr("proxy " + address));
  // Refused at the proxy's own certificate: nothing was asked of the proxy behind it.
  EXPECT_EQ(inner.connects_to(authority_of(s)), 1u);
}

TEST(FetchThroughAProxy, ARedirectToAHostInTheNoProxyListGoesDirect) {
  site::TestSite s;
  site::Reply hop;
  hop.status = 302;
  // The same site and port under another name: everything after the last colon of the authority is
  // the port. Only the host name differs, so the exception list alone decides that the second hop
  // goes direct.
  hop.location =
      "https://localhost:" + authority_of(s).substr(authority_of(s).rfind(':') + 1) + "/b";
  s.serve("/a", hop);
  s.serve_body("/b", "arrived");
  site::HttpProxy proxy;
  const SystemProxy settings = through_https_proxy("http://" + proxy.authority(), "localhost");
  FetchOptions options = trusting(s);
  options.proxy = &settings;

  EXPECT_EQ(http_get(s.url("/a"), options).body, "arrived");
  EXPECT_THAT(s.request_log(), ::testing::ElementsAre("/a", "/b"));
  // One CONNECT, for the first hop. Had the proxy been chosen once for the whole call, the
  // redirect would have asked for a second tunnel to localhost.
  EXPECT_THAT(proxy.requests(), ::testing::ElementsAre("CONNECT " + authority_of(s) + " HTTP/1.1"));
}

TEST(FetchThroughAProxy, WithoutSettingsTheEnvironmentIsIgnored) {
  site::TestSite s;
  s.serve_body("/a", "direct");
  // Nothing useful is behind this port, so a call that took its proxy from the environment would
  // fail instead of quietly working.
  const std::string refusing = "http://127.0.0.1:" + std::to_string(site::refusing_port());
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    setenv(name, refusing.c_str(), 1);
  }
  std::string body;
  // A FetchError is caught here so that the variables are removed below even when the fetch fails,
  // and cannot reach later tests in the same process.
  try {
    body = http_get(s.url("/a"), trusting(s)).body;
  } catch (const FetchError& e) {
    ADD_FAILURE() << message_text(e.said(), Language::english);
  }
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(name);
  }
  EXPECT_EQ(body, "direct");
}

}  // namespace
}  // namespace vget
