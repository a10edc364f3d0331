#include "store/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "store/segment_naming.h"
#include "store/test_files.h"
#include "testing/test_site.h"

namespace vget {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using vget::testing::Reply;
using vget::testing::TestSite;

constexpr char kJob[] = "1700000000";
constexpr char kDir[] = "m3u8/1700000000";

Reply ok(std::string body) {
  Reply reply;
  reply.body = std::move(body);
  return reply;
}

Reply status(int code, std::string body, std::string retry_after = "") {
  Reply reply;
  reply.status = code;
  reply.body = std::move(body);
  reply.content_type = "text/html";
  if (!retry_after.empty()) reply.headers.emplace_back("Retry-After", std::move(retry_after));
  return reply;
}

// The first `n` bytes of TS packets: a body that is cut short, or goes on past a limit.
std::string ts_bytes(std::size_t n, unsigned seed = 1) {
  return ts_packets(n / 188 + 1, seed).substr(0, n);
}

Reply with_type(Reply reply, std::string content_type) {
  reply.content_type = std::move(content_type);
  return reply;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One site for the whole suite (making its certificates is the slow part); every test uses
// paths of its own.
class DownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { site_ = new TestSite(); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }

  FetchOptions options() const {
    FetchOptions fetch;
    fetch.ca_file = site_->ca_file();
    return fetch;
  }

  // Sets cancel once the site has seen a request for target and a further pause has passed, so
  // that the cancel lands during the fetch however slowly this machine connects (it gives up
  // waiting for the request after 30 s). The time it was set goes to *cancelled_at.
  static std::thread cancel_once_requested(std::atomic<bool>& cancel, std::string target,
                                           std::chrono::milliseconds pause,
                                           std::chrono::steady_clock::time_point* cancelled_at) {
    return std::thread([&cancel, target = std::move(target), pause, cancelled_at] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (site_->request_count(target) == 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(pause);
      *cancelled_at = std::chrono::steady_clock::now();
      cancel = true;
    });
  }

  static TestSite* site_;
  TempCwd cwd_;
};

TestSite* DownloadTest::site_ = nullptr;

// The names a download tells its caller, one a line, as the job prints them.
class ToldNames {
 public:
  SegmentNamed sink() {
    return [this](const std::string& name) { text_ += name + "\n"; };
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A download into kJob named as a job whose addresses' numbers rise names it.
DownloadResult fetch_segment(const std::string& url, const FetchOptions& fetch,
                             BusyPause* job_pause = nullptr, const SegmentNamed& on_name = {}) {
  return download(url, segment_file_name(SegmentNaming::by_address, url, 0), kJob, fetch, job_pause,
                  {}, on_name);
}

TEST_F(DownloadTest, StoresTheBodyUnderTheSegmentNumberAndPrintsTheNameTwice) {
  const std::string packets = ts_packets(3);
  site_->serve("/a/hls-720p-x1y2z0042.ts?token=1", ok(packets));
  ToldNames told;
  const DownloadResult result = fetch_segment(site_->url("/a/hls-720p-x1y2z0042.ts?token=1"),
                                              options(), nullptr, told.sink());
  EXPECT_TRUE(result.stored);
  EXPECT_EQ(result.bytes, packets.size());
  EXPECT_EQ(result.dropped_prefix_bytes, 0u);
  EXPECT_EQ(told.text(), "0042.ts\n0042.ts\n");
  EXPECT_THAT(names_in(kDir), ElementsAre("0042.ts"));
  EXPECT_TRUE(read_file("m3u8/1700000000/0042.ts") == packets);
}

// Two entries of one list told apart only by their query: each under the name its place gives.
TEST_F(DownloadTest, StoresEachBodyUnderTheNameTheJobGivesIt) {
  const std::string first = ts_packets(2, 1);
  const std::string second = ts_packets(2, 2);
  site_->serve("/q/hls-720p0.ts?part=1", ok(first));
  site_->serve("/q/hls-720p0.ts?part=2", ok(second));
  ToldNames told;
  EXPECT_TRUE(download(site_->url("/q/hls-720p0.ts?part=1"), "0.ts", kJob, options(), nullptr, {},
                       told.sink())
                  .stored);
  EXPECT_TRUE(download(site_->url("/q/hls-720p0.ts?part=2"), "1.ts", kJob, options(), nullptr, {},
                       told.sink())
                  .stored);
  EXPECT_EQ(told.text(), "0.ts\n0.ts\n1.ts\n1.ts\n");
  EXPECT_THAT(names_in(kDir), ElementsAre("0.ts", "1.ts"));
  EXPECT_TRUE(read_file("m3u8/1700000000/0.ts") == first);
  EXPECT_TRUE(read_file("m3u8/1700000000/1.ts") == second);
}

// A web page's Content-Type alone does not make a body a page: servers label segments wrongly.
TEST_F(DownloadTest, VideoBytesUnderAWebPageTypeAreStored) {
  site_->serve("/a/hls-720p5.ts", status(200, ts_packets(5)));
  EXPECT_TRUE(fetch_segment(site_->url("/a/hls-720p5.ts"), options()).stored);
  EXPECT_TRUE(read_file("m3u8/1700000000/5.ts") == ts_packets(5));
}

// Some sites put an image's header before every TS segment: only the video is stored.
TEST_F(DownloadTest, AnImagesHeaderBeforeTheTsPacketsIsDroppedAndCounted) {
  // The signature and a whole IHDR chunk (its CRC last), as a 1x1 picture starts.
  const std::string png(
      "\x89PNG\r\n\x1a\n"
      "\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89",
      33);
  site_->serve("/a/hls-720p6.ts", with_type(ok(png + ts_packets(40)), "image/png"));
  const DownloadResult result = fetch_segment(site_->url("/a/hls-720p6.ts"), options());
  EXPECT_TRUE(result.stored);
  EXPECT_EQ(result.bytes, 40 * 188u);
  EXPECT_EQ(result.dropped_prefix_bytes, png.size());
  EXPECT_TRUE(read_file("m3u8/1700000000/6.ts") == ts_packets(40));
}

TEST_F(DownloadTest, ReplacesAFileOfTheSameName) {
  std::filesystem::create_directories(kDir);
  write_file("m3u8/1700000000/3.ts", "an older and longer body");
  site_->serve("/b/seg-1080p3.ts", ok(ts_packets(1)));
  EXPECT_TRUE(fetch_segment(site_->url("/b/seg-1080p3.ts"), options()).stored);
  EXPECT_THAT(names_in(kDir), ElementsAre("3.ts"));
  EXPECT_TRUE(read_file("m3u8/1700000000/3.ts") == ts_packets(1));
}

// A clock that only moves when a pause sleeps on it: busy waits of minutes cost no time here.
struct FakeTime {
  std::chrono::steady_clock::time_point now{};
  PauseClock clock() {
    return {[this] { return now; }, [this](BusyPause::Duration pause) { now += pause; }};
  }
};

TEST_F(DownloadTest, NineFailuresThenSuccessIsStoredAfterExactlyTenRequests) {
  const std::string target = "/c/hls-720p7.ts";
  // Busy, asking for no pause: the job's own pauses, on a clock of the test's.
  site_->serve_sequence(target, std::vector<Reply>(9, status(503, "<h1>busy</h1>", "0")),
                        ok(ts_packets(7)));
  FakeTime time;
  BusyPause job_pause(std::chrono::hours(1), time.clock());
  const DownloadResult result = fetch_segment(site_->url(target), options(), &job_pause);
  EXPECT_TRUE(result.stored);
  EXPECT_EQ(time.now.time_since_epoch(), std::chrono::seconds(1 + 2 + 4 + 6 * 8));
  EXPECT_EQ(result.bytes, 7 * 188u);
  EXPECT_EQ(english(result.failure), "");
  EXPECT_EQ(site_->request_count(target), 10u);
  EXPECT_THAT(names_in(kDir), ElementsAre("7.ts"));
  EXPECT_TRUE(read_file("m3u8/1700000000/7.ts") == ts_packets(7));
}

struct ErrorStatus {
  int code;
  std::string retry_after;  // the Retry-After header's value, if any
};

void PrintTo(const ErrorStatus& e, std::ostream* out) {
  *out << e.code << (e.retry_after.empty() ? "" : " Retry-After " + e.retry_after);
}

class ErrorStatusTest : public DownloadTest, public ::testing::WithParamInterface<ErrorStatus> {};

TEST_P(ErrorStatusTest, ErrorBodyIsNeverStoredAndTheSegmentFailsAfterTenRequests) {
  const int code = GetParam().code;
  const std::string target = "/d" + std::to_string(code) + "/hls-720p8.ts";
  site_->serve(target, status(code, "<html>error page</html>", GetParam().retry_after));
  const auto start = std::chrono::steady_clock::now();
  const DownloadResult result = fetch_segment(site_->url(target), options());
  EXPECT_FALSE(result.stored);
  EXPECT_EQ(english(result.failure),
            "HTTP " + std::to_string(code) + (code == 503 || code == 429 ? " (server busy)" : ""));
  EXPECT_EQ(site_->request_count(target), 10u);
  EXPECT_THAT(names_in(kDir), IsEmpty());
  // No pauses: a Retry-After counts only with a busy status (see BusyKindTest for those).
  EXPECT_LT(seconds_since(start), 5.0);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ErrorStatusTest,
                         ::testing::Values(ErrorStatus{404, ""}, ErrorStatus{502, "0"},
                                           ErrorStatus{500, "5"}, ErrorStatus{403, "5"}),
                         [](const ::testing::TestParamInfo<ErrorStatus>& param_info) {
                           return "status" + std::to_string(param_info.param.code);
                         });

struct BusyKind {
  std::string name;
  int code;
  std::string retry_after;  // the Retry-After header's value, if any
  int waited_s;             // the job's pauses before the second to the tenth request
};

void PrintTo(const BusyKind& k, std::ostream* out) { *out << k.name; }

class BusyKindTest : public DownloadTest, public ::testing::WithParamInterface<BusyKind> {};

// A server busy at every attempt, whatever Retry-After it sends: the segment fails after ten
// requests with the busy line, each after the job's own pause at least (1, 2, 4, 8, 8 ... s:
// 55 s over nine pauses), and longer where the server asks for longer, up to 30 s.
TEST_P(BusyKindTest, EveryBusyAnswerPausesTheJobItsOwnWaitAtLeast) {
  const BusyKind& kind = GetParam();
  const std::string target = "/busykind/" + kind.name + "/hls-720p8.ts";
  site_->serve(target, status(kind.code, "<html>busy</html>", kind.retry_after));
  FakeTime time;
  BusyPause job_pause(std::chrono::hours(1), time.clock());
  const DownloadResult result = fetch_segment(site_->url(target), options(), &job_pause);
  EXPECT_FALSE(result.stored);
  EXPECT_EQ(english(result.failure), "HTTP " + std::to_string(kind.code) + " (server busy)");
  EXPECT_EQ(site_->request_count(target), 10u);
  EXPECT_THAT(names_in(kDir), IsEmpty());
  EXPECT_EQ(time.now.time_since_epoch(), std::chrono::seconds(kind.waited_s));
}

INSTANTIATE_TEST_SUITE_P(
    RetryAfterKinds, BusyKindTest,
    ::testing::Values(BusyKind{"absent", 503, "", 55}, BusyKind{"zero", 503, "0", 55},
                      BusyKind{"zero429", 429, "0", 55},
                      BusyKind{"pastDate", 503, "Wed, 21 Oct 2015 07:28:00 GMT", 55},
                      BusyKind{"shorter", 429, "3", 3 + 3 + 4 + 6 * 8},
                      BusyKind{"longer", 503, "12", 9 * 12},
                      BusyKind{"farFuture", 503, "Fri, 31 Dec 2060 23:59:59 GMT", 9 * 30},
                      BusyKind{"huge", 429, "99999999999999999999999", 9 * 30},
                      BusyKind{"word", 429, "soon", 55}, BusyKind{"negative", 503, "-5", 55},
                      BusyKind{"fraction", 429, "1.5", 55}),
    [](const ::testing::TestParamInfo<BusyKind>& param_info) { return param_info.param.name; });

struct BusyCase {
  std::string name;
  std::vector<Reply> busy;
  // Least and most seconds between one request and the next.
  std::vector<std::pair<double, double>> pauses;
};

void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.name; }

class BusyTest : public DownloadTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyTest, BusyAnswerIsFollowedByAPauseBeforeTheNextAttempt) {
  const std::string target = "/busy/" + GetParam().name + "/hls-720p3.ts";
  site_->serve_sequence(target, GetParam().busy, ok(ts_packets(3)));
  const DownloadResult result = fetch_segment(site_->url(target), options());
  EXPECT_TRUE(result.stored);
  EXPECT_TRUE(read_file("m3u8/1700000000/3.ts") == ts_packets(3));
  const std::vector<double> pauses = site_->seconds_between_requests(target);
  ASSERT_EQ(pauses.size(), GetParam().pauses.size());
  for (std::size_t i = 0; i < pauses.size(); ++i) {
    EXPECT_GE(pauses[i], GetParam().pauses[i].first) << "pause " << i;
    EXPECT_LE(pauses[i], GetParam().pauses[i].second) << "pause " << i;
  }
}

// The pauses are real, so few and short; the longer ones are retry_wait()'s table.
INSTANTIATE_TEST_SUITE_P(
    Answers, BusyTest,
    ::testing::Values(
        // Longer than the job's own first pause: as asked.
        BusyCase{"retryAfterTwo", {status(429, "slow down", "2")}, {{1.95, 2.8}}},
        // Asking for none, or for a time already past, still waits the job's own 1 s, then 2 s.
        BusyCase{"askedForNone",
                 {status(503, "busy", "0"), status(429, "busy", "Wed, 21 Oct 2015 07:28:00 GMT")},
                 {{0.95, 1.8}, {1.95, 2.8}}},
        // Nothing asked: 1 s, then 2 s; the error in between is retried at once and does not
        // restart the doubling.
        BusyCase{"doubling",
                 {status(503, "busy"), status(500, "error"), status(503, "busy")},
                 {{0.95, 1.8}, {0, 0.8}, {1.95, 2.8}}}),
    [](const ::testing::TestParamInfo<BusyCase>& param_info) { return param_info.param.name; });

TEST_F(DownloadTest, ABusyAnswerPausesTheNextSegmentsRequestsToo) {
  FakeTime time;
  BusyPause job_pause(std::chrono::hours(1), time.clock());
  site_->serve("/busy/shared/hls-720p1.ts", status(503, "busy", "9"));
  site_->serve("/busy/shared/hls-720p2.ts", ok(ts_packets(2)));
  const DownloadResult busy =
      fetch_segment(site_->url("/busy/shared/hls-720p1.ts"), options(), &job_pause);
  EXPECT_FALSE(busy.stored);
  EXPECT_EQ(english(busy.failure), "HTTP 503 (server busy)");
  EXPECT_EQ(site_->request_count("/busy/shared/hls-720p1.ts"), 10u);
  EXPECT_EQ(time.now.time_since_epoch(), std::chrono::seconds(9 * 9));
  // The tenth busy answer's pause holds the next segment's first request.
  EXPECT_TRUE(fetch_segment(site_->url("/busy/shared/hls-720p2.ts"), options(), &job_pause).stored);
  EXPECT_EQ(time.now.time_since_epoch(), std::chrono::seconds(10 * 9));
}

TEST_F(DownloadTest, OnceBusyAnswersLastTheJobsPatienceNoFurtherRequestIsMade) {
  FakeTime time;
  BusyPause job_pause(std::chrono::seconds(120), time.clock());
  const std::string target = "/busy/patience/hls-720p4.ts";
  site_->serve(target, status(429, "slow down", "30"));
  const DownloadResult result = fetch_segment(site_->url(target), options(), &job_pause);
  EXPECT_FALSE(result.stored);
  EXPECT_EQ(english(result.failure), "HTTP 429 (server busy)");
  // Asked at 0, 30, 60 and 90 s; the last pause ends with the patience, and nothing more.
  EXPECT_EQ(site_->request_count(target), 4u);
  EXPECT_EQ(time.now.time_since_epoch(), std::chrono::seconds(120));
}

// A job's segments one after another against a server busy for good, asking for 1 s each
// time: the job's own pauses, 1, 2, 4, then 8 s, until the patience is over, then no request.
TEST_F(DownloadTest, AfterTheJobsPatienceEverySegmentLeftFailsAtOnceWithTheBusyLine) {
  FakeTime time;
  BusyPause job_pause(std::chrono::seconds(120), time.clock());
  constexpr int kSegments = 30;
  std::vector<DownloadResult> results;
  for (int i = 0; i < kSegments; ++i) {
    const std::string target = "/busy/forgood/hls-720p" + std::to_string(i) + ".ts";
    site_->serve(target, status(503, "busy", "1"));
    results.push_back(fetch_segment(site_->url(target), options(), &job_pause));
  }
  std::size_t requests = 0;
  for (int i = 0; i < kSegments; ++i) {
    const std::string target = "/busy/forgood/hls-720p" + std::to_string(i) + ".ts";
    EXPECT_FALSE(results[i].stored);
    EXPECT_EQ(english(results[i].failure), "HTTP 503 (server busy)") << "segment " << i;
    // The first segment's ten requests at 0, 1, 3, 7, 15, ... 55 s; the second's every 8 s
    // from 63 s, the last at 119 s.
    EXPECT_EQ(site_->request_count(target), i == 0 ? 10u : i == 1 ? 8u : 0u) << "segment " << i;
    requests += site_->request_count(target);
  }
  EXPECT_EQ(requests, 18u);
  EXPECT_EQ(time.now.time_since_epoch(), std::chrono::seconds(120));
  EXPECT_THAT(names_in(kDir), IsEmpty());
}

TEST_F(DownloadTest, CancelDuringABusyPauseEndsItWithoutAnotherAttempt) {
  std::atomic<bool> cancel{false};
  FetchOptions fetch = options();
  fetch.cancel = &cancel;
  site_->serve("/busy/cancel/hls-720p2.ts", status(503, "busy", "30"));
  std::chrono::steady_clock::time_point cancelled_at;
  std::thread canceller = cancel_once_requested(cancel, "/busy/cancel/hls-720p2.ts",
                                                std::chrono::milliseconds(500), &cancelled_at);
  EXPECT_FALSE(fetch_segment(site_->url("/busy/cancel/hls-720p2.ts"), fetch).stored);
  const auto ended = std::chrono::steady_clock::now();
  canceller.join();
  // The cancel came 0.5 s into the server's 30 s pause and ended it.
  EXPECT_LT(std::chrono::duration<double>(ended - cancelled_at).count(), 1.5);
  EXPECT_EQ(site_->request_count("/busy/cancel/hls-720p2.ts"), 1u);
}

struct Fault {
  std::string name;
  Reply reply;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

Reply with(Reply reply, void (*change)(Reply&)) {
  change(reply);
  return reply;
}

Reply with_header(Reply reply, std::string name, std::string value) {
  reply.headers.emplace_back(std::move(name), std::move(value));
  return reply;
}

class FaultThenSuccessTest : public DownloadTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(FaultThenSuccessTest, FailedAttemptIsRetriedAndLeavesNothingBehind) {
  const std::string target = "/e/" + GetParam().name + "/hls-720p9.ts";
  site_->serve_sequence(target, {GetParam().reply}, ok(ts_packets(9)));
  EXPECT_TRUE(fetch_segment(site_->url(target), options()).stored);
  EXPECT_EQ(site_->request_count(target), 2u);
  EXPECT_THAT(names_in(kDir), ElementsAre("9.ts"));
  EXPECT_TRUE(read_file("m3u8/1700000000/9.ts") == ts_packets(9));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultThenSuccessTest,
    ::testing::Values(
        Fault{"status404", status(404, "not found page")},
        Fault{"cutMidBody",
              with(ok(ts_bytes(200000)), [](Reply& r) { r.cut_mid_body = true; })},
        Fault{"reset", with(ok("never sent"), [](Reply& r) { r.reset_connection = true; })},
        // Success in name only: no bytes, or a web page (its "<" only in the second half).
        Fault{"emptyBody", ok("")},
        Fault{"webPage", with(status(200, std::string(100000, '\n') + "<html>error</html>"),
                              [](Reply& r) { r.trickle_over_s = 0.2; })},
        // What a CDN whose token expired answers every segment with.
        Fault{"errorDocument", with_type(ok(R"({"error":"token expired","code":403})"),
                                         "application/json")},
        // The end of a body that was cut, passed on as if whole.
        Fault{"partPacket", ok(ts_bytes(188 * 20 + 100))},
        Fault{"partialContent", with_header(status(206, ts_packets(2)), "Content-Range",
                                            "bytes 0-375/1000")},
        // A length no memory could take at once, then a closed connection.
        Fault{"lyingLength", with(ok("abc"), [](Reply& r) { r.announced_length = 2'000'000'000; })},
        // Silence longer than the 6.2 s time-out: costs real seconds, so only this one.
        Fault{"silence", with(ok("too late"), [](Reply& r) { r.delay_before_s = 8; })}),
    [](const ::testing::TestParamInfo<Fault>& param_info) { return param_info.param.name; });

struct LastFailure {
  std::string name;
  Reply last;  // the tenth reply, after nine of another failure
  std::string cause;
};

void PrintTo(const LastFailure& c, std::ostream* out) { *out << c.name; }

class LastFailureTest : public DownloadTest, public ::testing::WithParamInterface<LastFailure> {};

TEST_P(LastFailureTest, FailureGivenBackIsTheLastAttempts) {
  const std::string target = "/l/" + GetParam().name + "/hls-720p6.ts";
  site_->serve_sequence(target, std::vector<Reply>(9, status(500, "error")), GetParam().last);
  const DownloadResult result = fetch_segment(site_->url(target), options());
  EXPECT_FALSE(result.stored);
  EXPECT_EQ(english(result.failure), GetParam().cause);
  EXPECT_EQ(site_->request_count(target), 10u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LastFailureTest,
    ::testing::Values(
        LastFailure{"status403", status(403, "forbidden"), "HTTP 403"},
        LastFailure{"cutMidBody",
                    with(ok(ts_bytes(200000)), [](Reply& r) { r.cut_mid_body = true; }),
                    "transfer closed with 100000 bytes remaining to read"},
        LastFailure{"reset", with(ok("never sent"), [](Reply& r) { r.reset_connection = true; }),
                    "Empty reply from server"},
        LastFailure{"emptyBody", ok(""), "HTTP 200 with an empty body"},
        LastFailure{"emptyPartialContent", status(206, ""),
                    "HTTP 206: only a part of the resource"},
        LastFailure{"contentRange",
                    with_header(ok(ts_packets(2)), "Content-Range", "bytes 0-375/1000"),
                    "a Content-Range: only a part of the resource"},
        LastFailure{"webPage", status(200, " <!DOCTYPE html><title>Sign in</title>"),
                    "HTTP 200 with text/html, not video:  <!DOCTYPE html><title>Sign in</title>"},
        // The status and the media type as sent, and the body's first bytes, cut.
        LastFailure{"errorDocument",
                    with_type(status(203, R"({"error":"token expired","code":403,"message":"x"})"),
                              "application/json; charset=utf-8"),
                    R"(HTTP 203 with application/json, not video: {"error":"token expired","code":403,"mes…)"},
        LastFailure{"binaryWithoutType", with_type(ok(std::string("\x89PNG\r\n\x1a\n\0\0\0\r", 12)), ""),
                    "HTTP 200 with no media type, not video: \\x89PNG\\r\\n\\x1a\\n\\x00\\x00\\x00\\r"},
        // Packets of "G" and text, the last one cut.
        LastFailure{"partPacket",
                    with_type(ok(("G" + std::string(187, 'p')) + ("G" + std::string(187, 'p')) +
                                 "Gpppp"),
                              "video/mp2t"),
                    "HTTP 200 with video/mp2t, not video: G" + std::string(39, 'p') + "…"},
        LastFailure{"lyingLength",
                    with(ok("abc"), [](Reply& r) { r.announced_length = 2'000'000'000; }),
                    "transfer closed with 1999999997 bytes remaining to read"},
        LastFailure{"silence", with(ok("too late"), [](Reply& r) { r.delay_before_s = 8; }),
                    "timed out: no data for 6.2 s"}),
    [](const ::testing::TestParamInfo<LastFailure>& param_info) { return param_info.param.name; });

TEST_F(DownloadTest, AddressWithoutSegmentNumberIsFetchedTenTimesAndNeverStored) {
  site_->serve("/f/a.ts", ok("body"));
  const DownloadResult result = fetch_segment(site_->url("/f/a.ts"), options());
  EXPECT_FALSE(result.stored);
  EXPECT_EQ(english(result.failure), "no segment number in the address");
  EXPECT_EQ(site_->request_count("/f/a.ts"), 10u);
  EXPECT_THAT(names_in(kDir), IsEmpty());
}

TEST_F(DownloadTest, UnwritableSegmentDirectoryFailsEveryAttemptAfterPrintingTheName) {
  std::filesystem::create_directory("m3u8");
  write_file(kDir, "a file where the job's directory belongs");
  site_->serve("/g/hls-720p4.ts", ok(ts_packets(4)));
  ToldNames told;
  const DownloadResult result =
      fetch_segment(site_->url("/g/hls-720p4.ts"), options(), nullptr, told.sink());
  const std::string printed = told.text();
  EXPECT_FALSE(result.stored);
  EXPECT_THAT(english(result.failure), StartsWith("cannot create directory m3u8/1700000000/: "));
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "4.ts\n";
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(site_->request_count("/g/hls-720p4.ts"), 10u);
}

TEST_F(DownloadTest, FailedWriteRemovesItsTemporaryFile) {
  // A non-empty directory where the segment file belongs: the rename into place fails after
  // the body was written under its temporary name.
  std::filesystem::create_directories("m3u8/1700000000/5.ts");
  write_file("m3u8/1700000000/5.ts/keep", "");
  site_->serve("/k/hls-720p5.ts", ok(ts_packets(5)));
  const DownloadResult result = fetch_segment(site_->url("/k/hls-720p5.ts"), options());
  EXPECT_FALSE(result.stored);
  EXPECT_THAT(english(result.failure),
              AllOf(StartsWith("cannot rename m3u8/1700000000/.5.ts."), HasSubstr(" to 5.ts: ")));
  EXPECT_EQ(site_->request_count("/k/hls-720p5.ts"), 10u);
  EXPECT_THAT(names_in(kDir), ElementsAre("5.ts"));
}

TEST_F(DownloadTest, ABodyPastItsLimitFailsAtOnceLeavingNothingAndOtherFailuresAreRetried) {
  // Past the limit after a part was written, and the same with a cut connection, which another
  // attempt may well mend.
  site_->serve("/l/hls-720p6.ts", ok(ts_bytes(300000)));
  Reply cut = ok(ts_bytes(300000, 2));
  cut.cut_mid_body = true;
  site_->serve_sequence("/l/hls-720p8.ts", {cut}, ok(ts_packets(8)));
  FetchOptions fetch = options();
  fetch.max_body_bytes = 200000;
  ToldNames told;
  const DownloadResult over =
      fetch_segment(site_->url("/l/hls-720p6.ts"), fetch, nullptr, told.sink());
  const DownloadResult retried =
      fetch_segment(site_->url("/l/hls-720p8.ts"), fetch, nullptr, told.sink());
  EXPECT_EQ(told.text(), "8.ts\n8.ts\n");
  EXPECT_FALSE(over.stored);
  EXPECT_EQ(english(over.failure), "the body exceeds the limit of 200000 bytes");
  EXPECT_EQ(site_->request_count("/l/hls-720p6.ts"), 1u);
  EXPECT_TRUE(retried.stored);
  EXPECT_EQ(site_->request_count("/l/hls-720p8.ts"), 2u);
  EXPECT_THAT(names_in(kDir), ElementsAre("8.ts"));
}

TEST_F(DownloadTest, UnusableAddressFailsWithoutThrowing) {
  EXPECT_EQ(english(fetch_segment("ftp://127.0.0.1/hls-720p1.ts", options()).failure),
            "scheme \"ftp\" is not http or https");
  EXPECT_EQ(english(fetch_segment("not an address p1.ts", options()).failure),
            "the address holds a blank");
  EXPECT_THAT(names_in(kDir), IsEmpty());
}

TEST_F(DownloadTest, SameNameFromTwoAddressesAtOnceLeavesOneCompleteFile) {
  const std::string first = ts_packets(1596, 1);
  const std::string second = ts_packets(1596, 2);
  site_->serve("/h1/hls-720p6.ts", ok(first));
  site_->serve("/h2/seg-1080p6.ts", ok(second));
  std::vector<std::thread> workers;
  std::atomic<int> stored{0};
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&, i] {
      const std::string target = i % 2 == 0 ? "/h1/hls-720p6.ts" : "/h2/seg-1080p6.ts";
      if (fetch_segment(site_->url(target), options()).stored) ++stored;
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(stored.load(), 4);
  EXPECT_THAT(names_in(kDir), ElementsAre("6.ts"));
  const std::string body = read_file("m3u8/1700000000/6.ts");
  EXPECT_TRUE(body == first || body == second);
}

TEST_F(DownloadTest, CancelledBeforehandMakesNoRequest) {
  std::atomic<bool> cancel{true};
  FetchOptions fetch = options();
  fetch.cancel = &cancel;
  site_->serve("/i/hls-720p1.ts", ok("body"));
  EXPECT_FALSE(fetch_segment(site_->url("/i/hls-720p1.ts"), fetch).stored);
  EXPECT_EQ(site_->request_count("/i/hls-720p1.ts"), 0u);
}

TEST_F(DownloadTest, CancelDuringAFetchStopsWithoutFurtherAttempts) {
  std::atomic<bool> cancel{false};
  FetchOptions fetch = options();
  fetch.cancel = &cancel;
  Reply slow = ok("late");
  slow.delay_before_s = 4;
  site_->serve("/j/hls-720p2.ts", slow);
  std::chrono::steady_clock::time_point cancelled_at;
  std::thread canceller = cancel_once_requested(cancel, "/j/hls-720p2.ts",
                                                std::chrono::milliseconds(300), &cancelled_at);
  EXPECT_FALSE(fetch_segment(site_->url("/j/hls-720p2.ts"), fetch).stored);
  canceller.join();
  EXPECT_EQ(site_->request_count("/j/hls-720p2.ts"), 1u);
  EXPECT_THAT(names_in(kDir), IsEmpty());
}

}  // namespace
}  // namespace vget
