/*
 * Turns a job's counters into display text: small formatters make sizes, rates and times, and the
 * status line and the summary are assembled from them. Doubles are tested for NaN and range before
 * they become integers, since that conversion has no defined result otherwise. status_line()
 * returns finished text in the given language, while summary_line() returns a Message that
 * message_text() words later. Nothing is kept between calls.
 */
#include "screen/progress_text.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "screen/message_text.h"

namespace vget {
namespace {

constexpr std::size_t kBarWidth = 20;
constexpr char kSeparator[] = "  ";
// 359,999 s, which clock_text() writes as 99:59:59.
constexpr double kMaxSecondsShown = 100.0 * 3600 - 1;

std::string two_digits(std::uint64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02llu", static_cast<unsigned long long>(n));
  return text;
}

// m:ss or h:mm:ss.
std::string clock_text(std::uint64_t seconds) {
  const std::uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h == 0) return std::to_string(m) + ":" + two_digits(s);
  return std::to_string(h) + ":" + two_digits(m) + ":" + two_digits(s);
}

std::string bar_text(std::size_t done, std::size_t total, std::size_t inner) {
  // Capping done at total keeps inner - filled from wrapping below zero. Division rounds down, so
  // the bar is full only when all is done: 125 of 300 in 20 cells gives 8. A total of 0 counts as
  // complete.
  const std::size_t filled = total == 0 ? inner : std::min(done, total) * inner / total;
  std::string bar = "[";
  bar.append(filled, '#');
  bar.append(inner - filled, '.');
  return bar + "]";
}

}  // namespace

std::string format_size(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static constexpr const char* kUnits[] = {"KB", "MB", "GB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  value /= 1000;
  // Move up while the value would print as 1000.0 or more ("999.96 KB" shows as "1.0 MB").
  while (unit + 1 < std::size(kUnits) && value >= 999.95) {
    value /= 1000;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string format_rate(double bytes_per_second) {
  // Written as a negation so that NaN lands here too.
  if (!(bytes_per_second > 0)) return "0 B/s";
  // Capped before llround(), whose result must fit a long long.
  if (bytes_per_second >= 1e18) return format_size(std::uint64_t{1000000000000000000}) + "/s";
  return format_size(static_cast<std::uint64_t>(std::llround(bytes_per_second))) + "/s";
}

std::string format_time_left(std::optional<double> seconds) {
  if (!seconds || !(*seconds >= 0)) return "--";
  // Rounded up, so 0:00 appears only when nothing is left: 0.2 s gives 0:01.
  const double up = std::ceil(*seconds);
  if (up > kMaxSecondsShown) return ">99:59:59";
  return clock_text(static_cast<std::uint64_t>(up));
}

std::string format_elapsed(double seconds) {
  if (!(seconds >= 0)) seconds = 0;
  // From 59.95 on, one decimal would print "60.0 s"; 59.96 goes to the clock instead and gives
  // 1:00.
  if (seconds < 59.95) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
  }
  return format_time_left(seconds);
}

std::string status_line(const StatusFields& f, std::size_t columns, Language language) {
  // Guards the unsigned subtraction when columns is 0.
  const std::size_t width = columns > 0 ? columns - 1 : 0;
  const std::string count = std::to_string(f.stored) + "/" + std::to_string(f.total);
  std::vector<std::string> rest;
  if (f.failed > 0) {
    rest.push_back(message_text(message(TextId::status_failed, {number(f.failed)}), language));
  }
  rest.push_back(format_size(f.received_bytes));
  rest.push_back(f.rate ? format_rate(*f.rate) : "-- B/s");
  rest.push_back(message_text(message(TextId::status_left, {own(format_time_left(f.seconds_left))}),
                              language));

  // The full bar and the count first, then as many fields as fit, in order.
  std::string tail = count;
  for (const std::string& field : rest) {
    // The 3 is the bar's brackets and the space after it, the 2 is kSeparator. Stopping at the
    // first field that does not fit keeps a shorter later one from taking its place.
    if (kBarWidth + 3 + tail.size() + 2 + field.size() > width) break;
    tail += kSeparator + field;
  }
  const std::size_t done = f.stored + f.failed;
  if (kBarWidth + 3 + tail.size() <= width) return bar_text(done, f.total, kBarWidth) + " " + tail;
  // Too narrow for the full bar and the count: a shorter bar, at least one cell wide.
  if (count.size() + 4 <= width) {
    // At 30 columns, width is 29 and the bar gets 29 - 7 - 3 = 19 cells beside "123/300".
    return bar_text(done, f.total, width - count.size() - 3) + " " + count;
  }
  return count.substr(0, width);
}

Message summary_line(const JobSummary& job) {
  const bool incomplete = job.stored < job.total;
  const TextId segments =
      incomplete ? (job.total == 1 ? TextId::summary_segment_of : TextId::summary_segments_of)
                 : (job.total == 1 ? TextId::summary_segment : TextId::summary_segments);
  // A part is passed even when nothing was reused, because the summary's placeholders go by
  // position.
  MessagePart reused = own("");
  if (job.reused > 0) reused = inner(message(TextId::summary_reused, {number(job.reused)}));
  // Segments taken over cost no transfer: counted in, a reused job would show a rate far
  // beyond the network's.
  MessagePart rate = own("");
  if (job.stored > job.reused) {
    rate = inner(message(
        TextId::summary_rate,
        {own(job.seconds > 0 ? format_rate(static_cast<double>(job.downloaded_bytes) / job.seconds)
                             : std::string("-- B/s"))}));
  }
  return message(TextId::summary,
                 {outside_whole(job.output_path), own(format_size(job.bytes)),
                  inner(message(segments, {number(job.stored), number(job.total)})),
                  std::move(reused), own(format_elapsed(job.seconds)), std::move(rate),
                  incomplete ? inner(message(TextId::summary_incomplete)) : own("")});
}

}  // namespace vget
