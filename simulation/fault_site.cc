/*
 * Serves one scenario at a time: its page, playlists, keys, init section and segments, some of
 * them faulty. begin() sets the scenario and a fresh path prefix, answer() sorts each request by
 * its path and logs it, and end() hands over the log. A segment request goes through
 * segment_answer(), which looks at the entry's fate, then the server's mood, then a draw from
 * generators seeded by seed, address and attempt. The scenario, the attempt counts and the log are
 * shared between requests under mutex_.
 */
#include "simulation/fault_site.h"

#include <time.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <string_view>
#include <utility>

#include "simulation/not_video.h"
#include "simulation/stream_cipher.h"
#include "simulation/video_bytes.h"
#include "store/download.h"
#include "testing/video_pages.h"
#include "testing/zlib_coding.h"

namespace vget::simulation {
namespace {

using testing::Reply;

Reply text_reply(std::string body) {
  Reply reply;
  reply.body = std::move(body);
  reply.content_type = "text/plain";
  return reply;
}

// The draws this scenario's media added, apart from those of the answers before them (so the
// faults each seed drew stay the same).
std::mt19937_64 media_rng(std::uint64_t seed, const std::string& entry, std::size_t attempt) {
  // The multiplier is odd, so different attempts at one entry always start from different
  // generator seeds.
  return std::mt19937_64(text_hash(seed ^ 0x6d656469612e7631ull, entry) +
                         attempt * 0x9e3779b97f4a7c15ull);
}

// The draws added after the media's (see Scenario), apart from both.
std::mt19937_64 later_rng(std::uint64_t seed, const std::string& entry, std::size_t attempt) {
  return std::mt19937_64(text_hash(seed ^ 0x6c617465722e7632ull, entry) +
                         attempt * 0x9e3779b97f4a7c15ull);
}

constexpr char kByteOrderMark[] = "\xef\xbb\xbf";

// A server busy a while answers each segment's first attempts busy; the job's own attempts
// leave the segment more to be stored with.
constexpr std::size_t kBusyAWhileAttempts = 3;
// Attempts 0, 1 and 2 are answered busy, so a job needs at least a fourth one to get the segment
// at all.
static_assert(kBusyAWhileAttempts < static_cast<std::size_t>(kDownloadAttempts));

std::string media_playlist(const Scenario& s) {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-TARGETDURATION:10\n";
  // Left out at 0, which is what a playlist without the tag means.
  if (s.media_sequence != 0) {
    text += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(s.media_sequence) + "\n";
  }
  if (s.init_section) text += "#EXT-X-MAP:URI=\"init.mp4\"\n";
  for (std::size_t i = 0; i < s.entries.size(); ++i) {
    for (std::size_t t = 0; t < s.key_tags.size(); ++t) {
      const KeyTag& tag = s.key_tags[t];
      // Several tags may stand before one entry; they are written in the order of key_tags. A tag
      // holds for the entries after it until the next tag, so entries without one of their own
      // need nothing here.
      if (tag.first_entry != i) continue;
      if (!tag.key) {
        text += "#EXT-X-KEY:METHOD=NONE\n";
        continue;
      }
      text += "#EXT-X-KEY:METHOD=AES-128,URI=\"key" + std::to_string(*tag.key) + ".bin\"";
      if (tag.iv_in_tag) text += ",IV=" + iv_text(tag_iv(s, t));
      text += "\n";
    }
    text += "#EXTINF:10,\n" + s.entries[i] + "\n";
  }
  return text + "#EXT-X-ENDLIST\n";
}

// Which of the scenario's keys `path` ("key1.bin") is, if any.
std::optional<std::size_t> key_named(const Scenario& s, const std::string& path) {
  // Compares whole names, so that "key01.bin" or a number past the last key is not taken for a key
  // and falls through to the other paths.
  for (std::size_t k = 0; k < s.keys; ++k) {
    if (path == "key" + std::to_string(k) + ".bin") return k;
  }
  return std::nullopt;
}

// Gives the first place of an address listed more than once, and entries.size() for one not
// listed. Callers use the result to index the fates, so they must pass a listed entry.
std::size_t index_of(const Scenario& s, const std::string& entry) {
  return static_cast<std::size_t>(std::find(s.entries.begin(), s.entries.end(), entry) -
                                  s.entries.begin());
}

Reply status_reply(int status, std::string body, std::string content_type) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

// The white space in front of some pages means that a page cannot be told by its first byte alone.
Reply web_page(std::mt19937_64& rng) {
  static const char* const kLeads[] = {"", "\n", "  \r\n\t"};
  return status_reply(200,
                      std::string(kLeads[rng() % 3]) + "<html><body>Please sign in</body></html>",
                      "text/html; charset=utf-8");
}

std::string http_date(std::time_t t) {
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

// Text without seconds is a header that was sent but cannot be read, which a log must tell from
// one not sent.
struct RetryAfter {
  std::optional<std::string> text;
  // What it asks for, read by the header's rules; none when absent or unreadable.
  std::optional<std::int64_t> seconds;
};

// The number drawn as before (or none), or from `later` any other kind a server sends: none,
// 0, a date gone by, far more than any job waits (a number or a date), something unreadable.
RetryAfter retry_after_kind(std::mt19937_64& later, std::optional<std::int64_t> drawn) {
  // Of ten kinds, 0 to 4 keep the number drawn, 5 sends no header, 6 sends "0", 7 a past date, 8 a
  // wait too long for a job and 9 an unreadable text.
  const std::size_t kind = later() % 10;
  const std::time_t now = std::time(nullptr);
  if (kind < 5) {
    if (!drawn) return {};
    return {std::to_string(*drawn), *drawn};
  }
  if (kind == 5) return {};
  if (kind == 6) return {"0", 0};
  // At least an hour back, so that a small difference between clocks cannot turn it into a date
  // ahead. It counts as a wait of 0 seconds.
  if (kind == 7) return {http_date(now - 3600 - static_cast<std::time_t>(later() % 100000000)), 0};
  // A number is between 31 and 100030 seconds. A date lies 1 to 30 days ahead, and its wait is
  // recorded as 86400 seconds, the least it can be, because the exact wait depends on when the
  // date is read.
  if (kind == 8) {
    const std::int64_t far = 31 + static_cast<std::int64_t>(later() % 100000);
    if (later() % 2 == 0) return {std::to_string(far), far};
    // Days ahead: whatever the clocks differ by, far beyond any wait.
    return {http_date(now + 86400 * (1 + static_cast<std::time_t>(later() % 30))), 86400};
  }
  static const char* const kUnreadable[] = {"soon",  "-5",   "1.5", "12 s",
                                            "0x10", "+3",  "Thu, 99 Foo 2015 07:28:00 GMT",
                                            "5 5"};
  return {kUnreadable[later() % std::size(kUnreadable)], std::nullopt};
}

}  // namespace

FaultSite::Answer FaultSite::busy(std::mt19937_64& rng, std::mt19937_64& later,
                                  std::int64_t min_wait, std::int64_t spread) {
  Answer answer{status_reply(rng() % 2 == 0 ? 503 : 429, "busy", "text/plain"),
                AnswerKind::busy};
  std::optional<std::int64_t> drawn;
  // One time in three there is no number. Otherwise min_wait 4 and spread 12 give 4 to 15 seconds.
  // The number is taken from rng even when the kind drawn next from `later` discards it, so the
  // use of rng does not depend on that kind.
  if (rng() % 3 != 0) drawn = min_wait + static_cast<std::int64_t>(rng() % spread);
  const RetryAfter ra = retry_after_kind(later, drawn);
  if (ra.text) {
    answer.reply.headers.emplace_back("Retry-After", *ra.text);
    answer.retry_after_text = *ra.text;
  }
  answer.retry_after = ra.seconds;
  return answer;
}

FaultSite::FaultSite(double stall_seconds) : stall_seconds_(stall_seconds) {
  // The handler holds a pointer to this object, which the mutex member keeps from being copied or
  // moved.
  site_.answer_others_with([this](const std::string& target) { return answer(target); });
}

std::string FaultSite::begin(const Scenario& scenario, std::function<void()> interrupt) {
  const std::lock_guard<std::mutex> lock(mutex_);
  scenario_ = scenario;
  // The running count keeps prefixes apart even when a seed is used again: the third scenario with
  // seed 7 gets "/s3-7/". Late requests of an earlier scenario then fail the prefix test in
  // answer().
  prefix_ = "/s" + std::to_string(++scenarios_) + "-" + std::to_string(scenario.seed) + "/";
  segment_requests_ = 0;
  interrupt_ = std::move(interrupt);
  log_.clear();
  attempts_.clear();
  return site_.url(prefix_ + "watch");
}

std::vector<LoggedRequest> FaultSite::end() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // From here on answer() finds no scenario, so a late request gets 404 and leaves nothing in the
  // log.
  scenario_.reset();
  interrupt_ = nullptr;
  return std::move(log_);
}

Reply FaultSite::answer(const std::string& target) {
  // Taken before the lock, so that time spent waiting for another request's answer does not count
  // as later arrival.
  const auto arrived = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  // Answered without a log entry: what belongs to no current scenario must not be counted against
  // it.
  if (!scenario_ || target.rfind(prefix_, 0) != 0) return status_reply(404, "gone", "text/plain");
  const Scenario& s = *scenario_;
  // The query stays in the path, since entries are compared with it whole, query and all.
  std::string path = target.substr(prefix_.size());
  LoggedRequest logged;
  logged.arrived = arrived;
  Reply reply;
  const std::string playlist_lead = s.playlists_bom ? kByteOrderMark : "";
  if (path == "watch") {
    reply = text_reply((s.page_bom ? kByteOrderMark : "") +
                       testing::watch_page(site_.url(prefix_ + "master.m3u8"), s.title));
    if (s.page_xhtml) reply.content_type = "application/xhtml+xml";
  } else if (path == "master.m3u8") {
    reply = text_reply(playlist_lead + testing::master_playlist_720p());
  } else if (path == "hls-720p.m3u8") {
    reply = text_reply(playlist_lead + media_playlist(s));
  } else if (const std::optional<std::size_t> key = key_named(s, path)) {
    // Keys and the init section are logged like playlists, with an empty entry and the kind
    // `text`, even when their answer is a fault.
    reply = key_answer(*key);
  } else if (path == "init.mp4" && s.init_section) {
    reply = init_answer();
  } else if (path.rfind("moved/", 0) == 0) {
    // A redirect's second request: the segment itself, whole.
    const std::size_t slash = path.find('/', 6);
    // For "moved/2/a.ts" the slash is found at 7, so the entry is "a.ts", and std::stoul below
    // reads the attempt 2 and stops at the slash.
    logged.entry = path.substr(slash + 1);
    logged.follow_up = true;
    logged.kind = AnswerKind::whole;
    // The "moved/" in the generator's key gives this request draws of its own, apart from those of
    // the request that was redirected. It is not counted as an attempt either.
    std::mt19937_64 rng = media_rng(s.seed, "moved/" + logged.entry, std::stoul(path.substr(6)));
    reply = whole_answer(logged.entry, rng);
  } else if (std::find(s.entries.begin(), s.entries.end(), path) != s.entries.end()) {
    logged.entry = path;
    std::size_t attempt = 0;
    auto counted = std::find_if(attempts_.begin(), attempts_.end(),
                                [&](const auto& seen) { return seen.first == path; });
    // The stored number is that of the next attempt: a first request is attempt 0 and stores 1,
    // the second is attempt 1 and stores 2. An address listed twice shares one count.
    if (counted == attempts_.end()) {
      attempts_.emplace_back(path, 1);
    } else {
      attempt = counted->second++;
    }
    Answer answer = segment_answer(path, attempt);
    reply = std::move(answer.reply);
    // The count is raised before the comparison, so the first segment request is number 1 and an
    // interrupt_at_request of 0 never matches. The callback runs with mutex_ held and must not
    // call begin() or end(), which would wait for the same lock.
    if (++segment_requests_ == s.interrupt_at_request && interrupt_) {
      interrupt_();
      logged.interrupt = true;
    }
    logged.kind = answer.kind;
    logged.retry_after_text = std::move(answer.retry_after_text);
    logged.retry_after = answer.retry_after;
    // The address is filled in here because segment_answer() knows neither the path prefix nor the
    // site's address. It carries the attempt, so that the follow-up can seed its draws.
    if (reply.status == 302) {
      reply.location = site_.url(prefix_ + "moved/" + std::to_string(attempt) + "/" + path);
    }
  } else {
    reply = status_reply(404, "not found", "text/plain");
  }
  log_.push_back(std::move(logged));
  return reply;
}

Reply FaultSite::whole_answer(const std::string& entry, std::mt19937_64& rng) const {
  const Scenario& s = *scenario_;
  std::string sent = segment_video(s, entry);
  // The disguise goes in front before encryption, so for an encrypted segment it shows only after
  // decrypting.
  if (s.disguised && rng() % 2 == 0) sent = disguise(rng) + sent;
  // An address listed twice has one cipher wherever it stands (see draw_keys).
  const std::optional<Cipher> cipher = cipher_of(s, index_of(s, entry));
  Reply reply;
  reply.body = cipher ? encrypt(sent, *cipher) : std::move(sent);
  reply.content_type = s.init_section ? "video/mp4" : "video/mp2t";
  return reply;
}

FaultSite::Answer FaultSite::sent_whole(const std::string& entry, std::mt19937_64& media,
                                        std::mt19937_64& later) const {
  const Scenario& s = *scenario_;
  Reply reply = whole_answer(entry, media);
  // Three quarters of the draws, 8 to 31, send the segment plainly. Of the rest, 0 and 1 code it,
  // 2 cuts it and codes what is left, 3 names an unknown coding, 4 sends it as a 206, 5 adds a
  // Content-Range, 6 a second Content-Length, and 7 cuts it without a sign.
  const std::size_t r = later() % 32;
  if (r >= 8) return {reply, AnswerKind::whole};
  std::string& body = reply.body;
  const std::string coding = later() % 2 == 0 ? "gzip" : "deflate";
  // Coded answers come with a Content-Length or in chunks without one.
  reply.chunked = r <= 3 && later() % 2 == 0;
  // Where a cut leaves bytes that are video as far as they go: clear TS ends on whole packets
  // (behind its disguise, if any); anything else anywhere.
  const bool clear_ts = !s.init_section && !cipher_of(s, index_of(s, entry));
  // Whole packets are dropped from the end, so a disguise in front does not shift the cut: with
  // ten packets, one to nine are dropped. Other bodies keep between 1 byte and all but one, which
  // needs a body of at least two bytes.
  const auto cut_point = [&] {
    const std::size_t packets = body.size() / kTsPacketBytes;
    if (clear_ts && packets > 1) return body.size() - kTsPacketBytes * (1 + later() % (packets - 1));
    return 1 + static_cast<std::size_t>(later() % (body.size() - 1));
  };
  if (r <= 1) {
    body = testing::zlib_compressed(body, testing::coding_window_bits(coding));
    reply.headers.emplace_back("Content-Encoding", coding);
    return {reply, AnswerKind::encoded};
  }
  if (r == 2) {
    // Ended by a full flush and no more: it decodes to exactly the bytes kept, and then just
    // stops, so that only the coded stream's missing end tells the cut from a whole body.
    body = testing::zlib_compressed(std::string_view(body).substr(0, cut_point()),
                                    testing::coding_window_bits(coding), testing::ZlibFlush::full);
    reply.headers.emplace_back("Content-Encoding", coding);
    return {reply, AnswerKind::cut};
  }
  if (r == 3) {
    static const char* const kUnknown[] = {"br", "compress", "x-foo", "gzip, br", "identity, x-foo"};
    // Half of these bodies really are gzip and half are left as they were, whatever coding the
    // header names.
    if (later() % 2 == 0) body = testing::zlib_compressed(body, testing::kGzipWindow);
    reply.headers.emplace_back("Content-Encoding", kUnknown[later() % std::size(kUnknown)]);
    return {reply, AnswerKind::encoded};
  }
  if (r == 7) {
    // Cut inside a packet (for clear TS), and sent as if whole.
    std::size_t n = cut_point();
    // Takes off between one byte and one less than a packet, but leaves at least one byte. From a
    // cut on a packet's edge this always lands inside the packet before it.
    if (clear_ts && n > 1) n -= 1 + later() % std::min<std::size_t>(n - 1, kTsPacketBytes - 1);
    body.resize(n);
    return {reply, AnswerKind::cut};
  }
  // The full size, taken before the body is shortened below, since Content-Range must still name
  // the whole.
  const std::string size = std::to_string(body.size());
  if (r == 4) {
    // A part that is the whole: only the status says it came as a part.
    reply.status = 206;
    reply.headers.emplace_back("Content-Range",
                               "bytes 0-" + std::to_string(body.size() - 1) + "/" + size);
    return {reply, AnswerKind::part};
  }
  // The status is left alone, so only the header says it is a part. A body of 1000 bytes cut to
  // 400 is sent as "bytes 0-399/1000"; one not cut has a range that covers it all.
  if (r == 5) {
    const std::size_t n = later() % 2 == 0 ? body.size() : cut_point();
    body.resize(n);
    reply.headers.emplace_back("Content-Range",
                               "bytes 0-" + std::to_string(n - 1) + "/" + size);
    return {reply, AnswerKind::part};
  }
  // Besides the site's own Content-Length: a shorter one, ending where a cut would.
  reply.headers.emplace_back("Content-Length", std::to_string(cut_point()));
  return {reply, AnswerKind::part};
}

Reply FaultSite::key_answer(std::size_t key) const {
  const Scenario& s = *scenario_;
  const Block bytes = key_of(s, key);
  std::string body(bytes.begin(), bytes.end());
  // Only the key chosen by the scenario is faulty. One byte fewer or more gives a length that
  // AES-128 cannot use, while key_gone gives no key at all.
  if (s.faulty_key == key) {
    if (s.stream_fault == StreamFault::key_gone) return status_reply(404, "no such key", "");
    if (s.stream_fault == StreamFault::key_short) body.pop_back();
    if (s.stream_fault == StreamFault::key_long) body += body[0];
  }
  return status_reply(200, std::move(body), "application/octet-stream");
}

Reply FaultSite::init_answer() const {
  const Scenario& s = *scenario_;
  if (s.stream_fault == StreamFault::init_gone) {
    return status_reply(404, "<html>not found</html>", "text/html");
  }
  if (s.stream_fault == StreamFault::init_not_video) {
    // The attempt is fixed at 0, so repeated requests for the init section get the same document.
    std::mt19937_64 rng = media_rng(s.seed, "init.mp4", 0);
    return error_document(rng, 200);
  }
  return status_reply(200, init_section_video(s), "video/mp4");
}

FaultSite::Answer FaultSite::segment_answer(const std::string& entry, std::size_t attempt) {
  const Scenario& s = *scenario_;
  const std::size_t index = index_of(s, entry);
  // Three separate generators, so that a draw added to one leaves the others' results alone.
  // Within each, the number and order of draws decide what a seed replays, so a new draw in the
  // middle changes the answers after it.
  std::mt19937_64 rng(text_hash(s.seed, entry) + attempt * 0x9e3779b97f4a7c15ull);
  std::mt19937_64 media = media_rng(s.seed, entry, attempt);
  std::mt19937_64 later = later_rng(s.seed, entry, attempt);
  const auto not_video = [&](std::mt19937_64& from) {
    return Answer{not_video_answer(from, segment_video(s, entry), s.init_section,
                                   cipher_of(s, index)),
                  AnswerKind::not_video};
  };
  // An entry's lasting fate comes before the server's mood: one that is gone stays gone even on a
  // calm server.
  switch (s.fates[index]) {
    case EntryFate::gone:
      return {status_reply(404, "<html>not found</html>", "text/html"), AnswerKind::error};
    case EntryFate::empty_for_good:
      return {status_reply(200, "", "video/mp2t"), AnswerKind::empty};
    case EntryFate::not_video_for_good: {
      // The same answer every time.
      std::mt19937_64 for_good = media_rng(s.seed, entry, 0);
      return not_video(for_good);
    }
    case EntryFate::ordinary:
      break;
  }
  // Calls whole_answer() and not sent_whole(), so a calm server never sends a coding, a part or a
  // cut.
  if (s.mood == ServerMood::calm) return {whole_answer(entry, media), AnswerKind::whole};
  if (s.mood == ServerMood::busy_for_good) {
    Reply reply = status_reply(503, "busy", "text/plain");
    reply.headers.emplace_back("Retry-After", std::to_string(kBusyForGoodRetryAfter));
    Answer answer(reply, AnswerKind::busy);
    answer.retry_after_text = std::to_string(kBusyForGoodRetryAfter);
    answer.retry_after = kBusyForGoodRetryAfter;
    return answer;
  }
  // With busy_first_attempt 2 and busy_attempts 3, attempts 2, 3 and 4 are busy for the entry at
  // busy_from_entry and those after it.
  if (s.busy_from_entry && index >= *s.busy_from_entry && attempt >= s.busy_first_attempt &&
      attempt < s.busy_first_attempt + s.busy_attempts) {
    // `later` serves for both generators, so this leaves rng untouched. The number asked for, if
    // any, is 1 to 8 seconds.
    return busy(later, later, 1, 8);
  }
  if (s.mood == ServerMood::busy_a_while && attempt < kBusyAWhileAttempts) {
    return busy(rng, later, 4, 4);
  }
  const bool hostile = s.mood == ServerMood::hostile;
  // One draw picks the answer from the limits below. In percent, flaky and hostile: whole or
  // nearly so 72 and 40, empty 4 and 15, not video 4 and 15, error 6 and 8, busy 5 and 5, cut 4
  // and 9, redirect 4 and 7, stall 1 and 1. A busy_a_while server past its busy attempts uses the
  // flaky shares.
  const std::size_t r = rng() % 100;
  // Cumulative shares of each answer: flaky, hostile.
  const auto within = [&](std::size_t flaky, std::size_t hostile_share) {
    return r < (hostile ? hostile_share : flaky);
  };
  if (within(72, 40)) return sent_whole(entry, media, later);
  if (within(76, 55)) return {status_reply(200, "", "video/mp2t"), AnswerKind::empty};
  if (within(80, 70)) {
    if (media() % 4 == 0) return {web_page(rng), AnswerKind::web_page};
    return not_video(media);
  }
  if (within(86, 78)) {
    static const int kStatuses[] = {403, 404, 410, 500, 502};
    return {error_document(media, kStatuses[rng() % 5]), AnswerKind::error};
  }
  if (within(91, 83)) return busy(rng, later, 4, 12);
  Reply whole = whole_answer(entry, media);
  if (within(95, 92)) {
    whole.cut_mid_body = true;
    return {whole, AnswerKind::cut};
  }
  // Sent without a location, which answer() adds when it sees the 302.
  if (within(99, 99)) return {status_reply(302, "", "text/plain"), AnswerKind::redirect};
  // The body is whole, but the silence before it outlasts the segment time-out, so a job should
  // give up before it comes.
  whole.delay_before_s = stall_seconds_;
  return {whole, AnswerKind::stall};
}

}  // namespace vget::simulation
