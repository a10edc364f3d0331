#include "simulation/fault_site.h"

#include <algorithm>
#include <random>
#include <utility>

#include "testing/video_pages.h"

namespace vget::simulation {
namespace {

using testing::Reply;

// FNV-1a: the same value for the same text in every build, so a seed replays anywhere.
std::uint64_t text_hash(std::uint64_t seed, const std::string& text) {
  std::uint64_t h = 1469598103934665603ull ^ seed;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

Reply text_reply(std::string body) {
  Reply reply;
  reply.body = std::move(body);
  reply.content_type = "text/plain";
  return reply;
}

std::string media_playlist(const std::vector<std::string>& entries) {
  std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n";
  for (const std::string& entry : entries) text += "#EXTINF:10,\n" + entry + "\n";
  return text + "#EXT-X-ENDLIST\n";
}

Reply status_reply(int status, std::string body, std::string content_type) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

Reply web_page(std::mt19937_64& rng) {
  static const char* const kLeads[] = {"", "\n", "  \r\n\t"};
  return status_reply(200,
                      std::string(kLeads[rng() % 3]) + "<html><body>Please sign in</body></html>",
                      "text/html; charset=utf-8");
}

Reply busy(std::mt19937_64& rng, std::int64_t min_wait, std::int64_t spread) {
  Reply reply = status_reply(rng() % 2 == 0 ? 503 : 429, "busy", "text/plain");
  if (rng() % 3 != 0) {
    reply.headers.emplace_back(
        "Retry-After", std::to_string(min_wait + static_cast<std::int64_t>(rng() % spread)));
  }
  return reply;
}

}  // namespace

std::string segment_body(std::uint64_t seed, const std::string& entry) {
  const std::uint64_t h = text_hash(seed, entry);
  // One to three TS packets, as segmenters write them.
  return testing::random_bytes(188 * (1 + h % 3), static_cast<unsigned>(h >> 32));
}

FaultSite::FaultSite(double stall_seconds) : stall_seconds_(stall_seconds) {
  site_.answer_others_with([this](const std::string& target) { return answer(target); });
}

std::string FaultSite::begin(const Scenario& scenario, std::function<void()> interrupt) {
  const std::lock_guard<std::mutex> lock(mutex_);
  scenario_ = scenario;
  prefix_ = "/s" + std::to_string(++scenarios_) + "-" + std::to_string(scenario.seed) + "/";
  segment_requests_ = 0;
  interrupt_ = std::move(interrupt);
  log_.clear();
  attempts_.clear();
  return site_.url(prefix_ + "watch");
}

std::vector<LoggedRequest> FaultSite::end() {
  const std::lock_guard<std::mutex> lock(mutex_);
  scenario_.reset();
  interrupt_ = nullptr;
  return std::move(log_);
}

Reply FaultSite::answer(const std::string& target) {
  const auto arrived = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  if (!scenario_ || target.rfind(prefix_, 0) != 0) return status_reply(404, "gone", "text/plain");
  const Scenario& s = *scenario_;
  std::string path = target.substr(prefix_.size());
  LoggedRequest logged;
  logged.arrived = arrived;
  Reply reply;
  if (path == "watch") {
    reply = text_reply(testing::watch_page(site_.url(prefix_ + "master.m3u8"), s.title));
  } else if (path == "master.m3u8") {
    reply = text_reply(testing::master_playlist_720p());
  } else if (path == "hls-720p.m3u8") {
    reply = text_reply(media_playlist(s.entries));
  } else if (path.rfind("moved/", 0) == 0) {
    // A redirect's second request: the segment itself, whole.
    logged.entry = path.substr(path.find('/', 6) + 1);
    logged.follow_up = true;
    logged.kind = AnswerKind::whole;
    reply.body = segment_body(s.seed, logged.entry);
  } else if (std::find(s.entries.begin(), s.entries.end(), path) != s.entries.end()) {
    logged.entry = path;
    std::size_t attempt = 0;
    auto counted = std::find_if(attempts_.begin(), attempts_.end(),
                                [&](const auto& seen) { return seen.first == path; });
    if (counted == attempts_.end()) {
      attempts_.emplace_back(path, 1);
    } else {
      attempt = counted->second++;
    }
    reply = segment_answer(path, attempt);
    if (++segment_requests_ == s.interrupt_at_request && interrupt_) interrupt_();
    logged.kind = reply.status == 302                             ? AnswerKind::redirect
                  : reply.delay_before_s > 0                      ? AnswerKind::stall
                  : reply.cut_mid_body                            ? AnswerKind::cut
                  : reply.status == 503 || reply.status == 429    ? AnswerKind::busy
                  : reply.status != 200                           ? AnswerKind::error
                  : reply.body.empty()                            ? AnswerKind::empty
                  : reply.content_type.rfind("text/html", 0) == 0 ? AnswerKind::web_page
                                                                  : AnswerKind::whole;
    for (const auto& [name, value] : reply.headers) {
      if (name == "Retry-After") logged.retry_after = std::stoll(value);
    }
    if (reply.status == 302) {
      reply.location = site_.url(prefix_ + "moved/" + std::to_string(attempt) + "/" + path);
    }
  } else {
    reply = status_reply(404, "not found", "text/plain");
  }
  log_.push_back(std::move(logged));
  return reply;
}

Reply FaultSite::segment_answer(const std::string& entry, std::size_t attempt) {
  const Scenario& s = *scenario_;
  const std::size_t index = static_cast<std::size_t>(
      std::find(s.entries.begin(), s.entries.end(), entry) - s.entries.begin());
  std::mt19937_64 rng(text_hash(s.seed, entry) + attempt * 0x9e3779b97f4a7c15ull);
  Reply whole;
  whole.body = segment_body(s.seed, entry);
  switch (s.fates[index]) {
    case EntryFate::gone:
      return status_reply(404, "<html>not found</html>", "text/html");
    case EntryFate::empty_for_good:
      return status_reply(200, "", "video/mp2t");
    case EntryFate::web_page_for_good:
      return web_page(rng);
    case EntryFate::ordinary:
      break;
  }
  if (s.mood == ServerMood::calm) return whole;
  if (s.mood == ServerMood::busy_for_good) {
    Reply reply = status_reply(503, "busy", "text/plain");
    reply.headers.emplace_back("Retry-After", std::to_string(kBusyForGoodRetryAfter));
    return reply;
  }
  if (s.mood == ServerMood::busy_a_while && attempt < 3) return busy(rng, 4, 4);
  const bool hostile = s.mood == ServerMood::hostile;
  const std::size_t r = rng() % 100;
  // Cumulative shares of each answer: flaky, hostile.
  const auto within = [&](std::size_t flaky, std::size_t hostile_share) {
    return r < (hostile ? hostile_share : flaky);
  };
  if (within(72, 40)) return whole;
  if (within(76, 55)) return status_reply(200, "", "video/mp2t");
  if (within(80, 70)) return web_page(rng);
  if (within(86, 78)) {
    static const int kStatuses[] = {403, 404, 410, 500, 502};
    return status_reply(kStatuses[rng() % 5], "<html><h1>error</h1></html>", "text/html");
  }
  if (within(91, 83)) return busy(rng, 4, 12);
  if (within(95, 92)) {
    whole.cut_mid_body = true;
    return whole;
  }
  if (within(99, 99)) return status_reply(302, "", "text/plain");
  whole.delay_before_s = stall_seconds_;
  return whole;
}

}  // namespace vget::simulation
