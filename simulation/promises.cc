#include "simulation/promises.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "app/clean_title.h"
#include "resolve/title_text.h"
#include "screen/texts.h"
#include "screen/window_progress_text.h"
#include "simulation/stream_cipher.h"
#include "simulation/video_bytes.h"
#include "store/working_tree.h"

namespace vget::simulation {
std::string output_path(const Scenario& s) {
  return std::string(kOutputRoot) + clean_title(title_from_raw(s.title)) + ".mp4";
}

namespace {

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> file(const Files& files, const std::string& path) {
  const auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

// What a join holds before its segments: the init section, for fMP4.
std::string join_head(const Scenario& s) {
  return s.init_section ? init_section_video(s) : std::string();
}

// Which entries, in list order, `bytes` is the join of (the init section first, then each
// entry's clear video at most once, in order); nothing when it is no such join.
std::optional<std::vector<std::size_t>> joined_entries(const Scenario& s,
                                                       const std::string& bytes) {
  const std::vector<std::string> bodies = entry_bodies(s);
  const std::string head = join_head(s);
  if (bytes.compare(0, head.size(), head) != 0) return std::nullopt;
  std::vector<std::size_t> taken;
  std::size_t at = head.size();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (bytes.compare(at, bodies[i].size(), bodies[i]) == 0) {
      taken.push_back(i);
      at += bodies[i].size();
    }
  }
  if (at != bytes.size()) return std::nullopt;
  return taken;
}

bool in_root(const std::string& path, const char* root) {
  return path.rfind(root, 0) == 0 && path.find('/', std::string(root).size()) == std::string::npos;
}

// The files the job left new in mp4/ beside the output, under lasting names.
std::vector<std::string> new_files_beside(const Observation& o) {
  std::vector<std::string> found;
  for (const auto& [path, bytes] : o.after) {
    if (in_root(path, kOutputRoot) && path != output_path(o.scenario) && !o.before.count(path) &&
        !is_temporary_name(base_name(path))) {
      found.push_back(path);
    }
  }
  return found;
}

std::size_t stored_count(const Observation& o) {
  if (o.job_dir.empty()) return 0;
  std::size_t n = 0;
  for (const auto& [path, bytes] : o.after) {
    if (path.rfind(o.job_dir, 0) == 0 && !is_temporary_name(base_name(path))) ++n;
  }
  return n;
}

// The file holding this job's join, if it made one: the output, changed, or the file beside.
std::optional<std::pair<std::string, std::string>> join_file(const Observation& o) {
  const std::string out = output_path(o.scenario);
  const std::optional<std::string> after = file(o.after, out);
  if (after && after != file(o.before, out)) return std::make_pair(out, *after);
  const std::vector<std::string> beside = new_files_beside(o);
  if (beside.size() == 1) return std::make_pair(beside[0], o.after.at(beside[0]));
  return std::nullopt;
}

double virtual_seconds(const Observation& o, std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(t - o.origin).count() * o.scale;
}

bool is_segment_request(const LoggedRequest& r) { return !r.entry.empty() && !r.follow_up; }

// Answers whose bytes a job may store (and that end the job's busy run when it does).
bool may_be_stored(const LoggedRequest& r) {
  return !r.entry.empty() && (r.kind == AnswerKind::whole || r.kind == AnswerKind::encoded);
}

// The busy runs as the server saw them: each starts at the first busy answer that came more
// than `settle` virtual seconds after the last segment that may be stored, and ends at the next
// one (a coded one too: the job may have stored it, and then its run starts later).
// Per request, the start of the run it arrived in (virtual seconds), if any. The client's own
// run may start up to a request's time in flight either side of it.
std::vector<std::optional<double>> busy_run_starts(const Observation& o, double settle) {
  std::vector<std::optional<double>> starts;
  std::optional<double> run_start;
  double last_whole = -1e300;
  for (const LoggedRequest& r : o.requests) {
    const double t = virtual_seconds(o, r.arrived);
    starts.push_back(run_start);
    if (r.entry.empty()) continue;
    if (may_be_stored(r)) {
      last_whole = t;
      run_start.reset();
    } else if (r.kind == AnswerKind::busy && !run_start && t > last_whole + settle) {
      run_start = t;
    }
  }
  return starts;
}

// The earliest each request's busy run can have started on the job's side. The job reads
// answers a request's time in flight after the server sent them, in any order: a busy answer
// sent up to that long before a whole segment may be read after the job stored it, and start
// the job's run then; one sent up to that long after may be read before, in the run that the
// whole segment was to end.
std::vector<std::optional<double>> earliest_busy_run_starts(const Observation& o) {
  const double in_flight = o.in_flight_seconds * o.scale;
  std::vector<std::optional<double>> starts;
  std::optional<double> run_start;
  std::optional<double> ended_run;
  double last_whole = -1e300;
  std::vector<double> busy_times;
  for (const LoggedRequest& r : o.requests) {
    const double t = virtual_seconds(o, r.arrived);
    std::optional<double> start = run_start;
    if (ended_run && t <= last_whole + in_flight && (!start || *ended_run < *start)) {
      start = ended_run;
    }
    starts.push_back(start);
    if (r.entry.empty()) continue;
    // Only a whole answer surely ends the run: a coded one the job may refuse.
    if (r.kind == AnswerKind::whole) {
      ended_run = start;
      last_whole = t;
      run_start.reset();
      for (auto it = busy_times.rbegin(); it != busy_times.rend() && *it > t - in_flight; ++it) {
        run_start = *it;
      }
    } else if (r.kind == AnswerKind::busy) {
      busy_times.push_back(t);
      if (!run_start) run_start = t;
    }
  }
  return starts;
}

std::string seconds_text(double s) {
  const long tenths = static_cast<long>(s * 10 + 0.5);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::size_t count_of(const std::string& text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

// `bytes` is an entry's segment encrypted as the list says, not decrypted.
bool still_encrypted(const Scenario& s, const std::string& bytes) {
  for (std::size_t i = 0; i < s.entries.size(); ++i) {
    const std::optional<Cipher> cipher = cipher_of(s, i);
    if (!cipher) continue;
    const std::string encrypted = encrypt(segment_video(s, s.entries[i]), *cipher);
    if (bytes.size() >= encrypted.size() &&
        bytes.compare(bytes.size() - encrypted.size(), encrypted.size(), encrypted) == 0) {
      return true;
    }
  }
  return false;
}

// `bytes` is an entry's video with bytes before it.
bool behind_disguise(const std::vector<std::string>& bodies, const std::string& bytes) {
  return std::any_of(bodies.begin(), bodies.end(), [&](const std::string& body) {
    return bytes.size() > body.size() &&
           bytes.compare(bytes.size() - body.size(), body.size(), body) == 0;
  });
}

// The job's own pause after its n-th busy answer since a segment was stored (from 1): 1 s,
// doubling, at most 8 s. Stated here, not read from the program: the check is of it.
double growing_pause(std::size_t n) {
  return n >= 4 ? 8.0 : static_cast<double>(std::size_t{1} << (n - 1));
}

// The longest wait a Retry-After can ask for. Stated here too, not read from the program: a
// check reading its figures from the program would agree with a broken program.
constexpr double kLongestAskedWait = 30;

bool starts_with(const std::string& text, std::string_view lead) {
  return text.compare(0, lead.size(), lead) == 0;
}

// The directory the job's line says it went on from ("going on from m3u8/1700000000/: …"),
// read with the program's own English words around the directory's place.
std::optional<std::string> went_on_from(const std::vector<std::string>& lines) {
  const std::string_view text = words(TextId::going_on, Language::english);
  const std::size_t place = text.find("{0}");
  const std::string_view lead = text.substr(0, place);
  const std::string_view rest = text.substr(place + 3);
  const std::string_view end = rest.substr(0, rest.find('{'));
  for (const std::string& line : lines) {
    if (!starts_with(line, lead)) continue;
    const std::size_t found = line.find(end, lead.size());
    if (found != std::string::npos) return line.substr(lead.size(), found - lead.size());
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> terminal_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size()) {
      const char kind = bytes[++i];
      // A control sequence to its final byte, a title's to BEL or ESC backslash.
      while (kind == '[' && i + 1 < bytes.size()) {
        const char b = bytes[++i];
        if (b >= 0x40 && b <= 0x7e) break;
      }
      while (kind == ']' && i + 1 < bytes.size()) {
        const char b = bytes[++i];
        if (b == '\a') break;
        if (b == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '\\') {
          ++i;
          break;
        }
      }
    } else if (c == '\r') {
      // A redraw starts the line again; a terminal's "\r\n" is a line's end.
      if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') line.clear();
    } else if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> entry_bodies(const Scenario& scenario) {
  std::vector<std::string> bodies;
  for (const std::string& entry : scenario.entries)
    bodies.push_back(segment_video(scenario, entry));
  return bodies;
}

std::string complete_join(const Scenario& s) {
  std::string all = join_head(s);
  for (const std::string& body : entry_bodies(s)) all += body;
  return all;
}

std::vector<std::string> check_output_kept_or_joined(const Observation& o) {
  const std::string out = output_path(o.scenario);
  const std::optional<std::string> before = file(o.before, out);
  const std::optional<std::string> after = file(o.after, out);
  if (before == after) return {};
  if (!after) return {out + " was removed"};
  if (!before || *after == complete_join(o.scenario)) return {};
  const std::optional<std::vector<std::size_t>> joined = joined_entries(o.scenario, *after);
  return {out + " (" + std::to_string(before->size()) + " bytes) was replaced by " +
          (joined ? "an incomplete join of " + std::to_string(joined->size()) + " of " +
                        std::to_string(o.scenario.entries.size()) + " segments"
                  : "something not a join of the segments in list order") +
          " (" + std::to_string(after->size()) + " bytes)"};
}

std::vector<std::string> check_incomplete_join_beside(const Observation& o) {
  std::vector<std::string> broken;
  const std::vector<std::string> beside = new_files_beside(o);
  const bool existed = o.before.count(output_path(o.scenario)) != 0;
  for (const std::string& path : beside) {
    if (!existed) broken.push_back(path + " was written, with no file in the way");
    if (!joined_entries(o.scenario, o.after.at(path))) {
      broken.push_back(path + " is no join of this job's segments");
    }
  }
  const std::size_t stored = stored_count(o);
  if (existed && o.outcome != JobOutcome::interrupted && stored > 0 &&
      stored < o.scenario.entries.size() && beside.size() != 1) {
    broken.push_back("the job stored " + std::to_string(stored) + " of " +
                     std::to_string(o.scenario.entries.size()) + " segments and left " +
                     std::to_string(beside.size()) + " files beside " + output_path(o.scenario) +
                     ", not one incomplete join");
  }
  return broken;
}

std::vector<std::string> check_stored_segments(const Observation& o) {
  if (o.job_dir.empty()) return {};
  const Scenario& s = o.scenario;
  const std::vector<std::string> bodies = entry_bodies(s);
  // Where the video of each entry may have come from: an answer that may be stored, or the
  // earlier job's good file.
  std::set<std::string> came_whole;
  for (const LoggedRequest& r : o.requests) {
    if (may_be_stored(r)) came_whole.insert(r.entry);
  }
  const bool same_page =
      s.earlier == EarlierJobState::whole || s.earlier == EarlierJobState::partial;
  const auto may_hold = [&](const std::string& bytes) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      if (bodies[i] != bytes) continue;
      if (came_whole.count(s.entries[i]) != 0) return true;
      if (same_page && i < s.earlier_holds.size() && s.earlier_holds[i] && !s.earlier_stale[i]) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::string> broken;
  for (const auto& [path, bytes] : o.after) {
    if (path.rfind(o.job_dir, 0) != 0 || is_temporary_name(base_name(path))) continue;
    const std::size_t text = bytes.find_first_not_of(" \t\r\n");
    if (std::find(bodies.begin(), bodies.end(), bytes) != bodies.end()) {
      if (!may_hold(bytes)) {
        broken.push_back(path +
                         " holds a segment the server sent whole only as a part (206, a "
                         "Content-Range or two lengths) or under a coding cut short");
      }
      continue;
    }
    if (bytes.empty()) {
      broken.push_back(path + " is stored empty");
    } else if (text != std::string::npos && bytes[text] == '<') {
      broken.push_back(path + " is a web page stored as video");
    } else if (still_encrypted(o.scenario, bytes)) {
      broken.push_back(path + " holds a segment as sent, encrypted");
    } else if (behind_disguise(bodies, bytes)) {
      broken.push_back(path + " holds a segment with the bytes before its video kept");
    } else {
      broken.push_back(path + " holds bytes that are no entry's clear video (" +
                       std::to_string(bytes.size()) + " bytes)");
    }
  }
  return broken;
}

std::vector<std::string> check_refused_stream_untouched(const Observation& o) {
  if (!refused(o.scenario)) return {};
  std::vector<std::string> broken;
  const std::size_t asked = static_cast<std::size_t>(
      std::count_if(o.requests.begin(), o.requests.end(), is_segment_request));
  if (asked > 0) {
    broken.push_back(std::to_string(asked) + " segment requests for a stream whose " +
                     (o.scenario.stream_fault == StreamFault::init_gone ||
                              o.scenario.stream_fault == StreamFault::init_not_video
                          ? "init section"
                          : "key") +
                     " could not be had");
  }
  if (o.outcome != JobOutcome::failed) broken.push_back("the job did not end as refused");
  for (const auto& [path, bytes] : o.after) {
    const std::optional<std::string> before = file(o.before, path);
    if (!before) {
      broken.push_back(path + " was written");
    } else if (*before != bytes) {
      broken.push_back(path + " was changed");
    }
  }
  for (const auto& [path, bytes] : o.before) {
    if (!o.after.count(path) && !is_temporary_name(base_name(path))) {
      broken.push_back(path + " was removed");
    }
  }
  return broken;
}

std::vector<std::string> check_list_order(const Observation& o) {
  const auto join = join_file(o);
  if (!join) return {};
  const auto& [path, bytes] = *join;
  const std::optional<std::vector<std::size_t>> joined = joined_entries(o.scenario, bytes);
  if (!joined) {
    return {path + " is not the segments in list order, one per entry (" +
            std::to_string(bytes.size()) + " bytes)"};
  }
  if (o.outcome == JobOutcome::interrupted) return {};
  // Per address: how often the server delivered it whole, and how often the join holds it.
  std::map<std::string, std::size_t> delivered;
  for (const LoggedRequest& r : o.requests) {
    if (r.kind == AnswerKind::whole && !r.entry.empty()) ++delivered[r.entry];
  }
  std::map<std::string, std::size_t> listed, in_join;
  for (const std::string& entry : o.scenario.entries) ++listed[entry];
  for (const std::size_t i : *joined) ++in_join[o.scenario.entries[i]];
  std::vector<std::string> broken;
  for (const auto& [entry, times] : delivered) {
    const std::size_t needed = std::min(times, listed[entry]);
    if (in_join[entry] < needed) {
      broken.push_back(path + " lacks " + entry + ", which the server delivered whole");
    }
  }
  return broken;
}

std::vector<std::string> check_busy_waits(const Observation& o) {
  const double in_flight = o.in_flight_seconds * o.scale;
  // The earliest the job's patience can have ended: past it, waits are the other check's.
  const std::vector<std::optional<double>> runs = earliest_busy_run_starts(o);
  std::map<std::string, std::size_t> listed;
  for (const std::string& entry : o.scenario.entries) ++listed[entry];
  std::vector<double> times;
  for (const LoggedRequest& r : o.requests) times.push_back(virtual_seconds(o, r.arrived));
  std::vector<std::string> broken;
  for (std::size_t b = 0; b < o.requests.size(); ++b) {
    const LoggedRequest& busy = o.requests[b];
    if (busy.kind != AnswerKind::busy || busy.entry.empty()) continue;
    const double at = times[b];
    // The fewest busy answers the job can have counted since it last stored a segment: a
    // segment the server sent up to a request's time in flight after this answer may have
    // been stored before the job read it, and answers within that time either side of it may
    // have been read in either order.
    double reset = -1e300;
    for (std::size_t k = 0; k < o.requests.size() && times[k] <= at + in_flight; ++k) {
      if (may_be_stored(o.requests[k])) reset = std::max(reset, times[k]);
    }
    std::size_t counted = 1;
    for (std::size_t k = 0; k < b; ++k) {
      if (o.requests[k].kind == AnswerKind::busy && !o.requests[k].entry.empty() &&
          times[k] > reset + in_flight && times[k] < at - in_flight) {
        ++counted;
      }
    }
    double pause = growing_pause(counted);
    if (busy.retry_after) {
      pause = std::max(pause, std::min(static_cast<double>(*busy.retry_after), kLongestAskedWait));
    }
    const double until = std::min(at + pause, runs[b].value_or(at) + o.patience_seconds);
    // Let through: other workers' requests that left before the job read the answer. Between
    // the server's log and the job's reading a worker may ask more than once (an attempt that
    // fails at once is followed by the next), so they are told apart only by time.
    for (std::size_t k = b + 1; k < o.requests.size() && times[k] < until; ++k) {
      const LoggedRequest& r = o.requests[k];
      if (!is_segment_request(r)) continue;
      const bool same_segment = r.entry == busy.entry && listed[r.entry] == 1;
      if (!same_segment && times[k] <= at + in_flight) continue;
      broken.push_back("a request for " + r.entry + " " + seconds_text(times[k] - at) +
                       " after a busy answer for " + busy.entry + " (Retry-After " +
                       (busy.retry_after_text.empty() ? "none" : busy.retry_after_text) +
                       ", busy answer " + std::to_string(counted) + " since a segment came) " +
                       "inside its pause of " + seconds_text(until - at));
      return broken;
    }
  }
  return broken;
}

std::vector<std::string> check_no_request_after_patience(const Observation& o) {
  const double in_flight = o.in_flight_seconds * o.scale;
  // The latest the job's patience can end: its run starts at most a request's time in flight
  // after the server's (a whole segment it had not yet stored may end the run before); a
  // request under way as it ends arrives within a request's time in flight.
  const std::vector<std::optional<double>> runs = busy_run_starts(o, 4 * in_flight);
  std::size_t after = 0;
  std::optional<double> first, last, run;
  for (std::size_t k = 0; k < o.requests.size(); ++k) {
    const LoggedRequest& r = o.requests[k];
    const double t = virtual_seconds(o, r.arrived);
    if (!is_segment_request(r) || !runs[k] || t <= *runs[k] + o.patience_seconds + in_flight) {
      continue;
    }
    ++after;
    if (!first) first = t, run = runs[k];
    last = t;
  }
  if (after == 0) return {};
  return {std::to_string(after) + " segment requests after the busy patience (" +
          seconds_text(o.patience_seconds) + " from the first busy answer), from " +
          seconds_text(*first - *run) + " to " + seconds_text(*last - *run)};
}

std::vector<std::string> check_printed_names(const Observation& o) {
  static constexpr std::string_view kKept = " is left as it was; this job's incomplete join (";
  static constexpr std::string_view kOf = " of ";
  static constexpr std::string_view kIs = " segments) is ";
  const std::vector<std::string> lines = terminal_lines(o.terminal);
  const std::string out = output_path(o.scenario);
  std::vector<std::string> broken;
  std::optional<std::string> kept;
  for (const std::string& line : lines) {
    const std::size_t at = line.find(kKept);
    if (at == std::string::npos) continue;
    const std::size_t of = line.find(kOf, at + kKept.size());
    const std::size_t is = line.find(kIs, at + kKept.size());
    if (of == std::string::npos || is == std::string::npos) {
      broken.push_back("a kept-file line that names no file: " + line);
      continue;
    }
    const std::size_t count = std::stoul(line.substr(at + kKept.size()));
    kept = line.substr(is + kIs.size());
    if (line.substr(0, at) != out) broken.push_back("the kept-file line names another output");
    if (!file(o.before, out) || file(o.before, out) != file(o.after, out)) {
      broken.push_back("the line says " + out + " was left as it was, and it was not");
    }
    const std::optional<std::string> join = file(o.after, *kept);
    std::optional<std::vector<std::size_t>> joined;
    if (join) joined = joined_entries(o.scenario, *join);
    if (!join) {
      broken.push_back("the line names " + *kept + " as the incomplete join, and there is none");
    } else if (o.before.count(*kept) != 0) {
      broken.push_back("the line names " + *kept + " as the incomplete join, a file from before");
    } else if (!joined || joined->size() != count || count >= o.scenario.entries.size()) {
      broken.push_back("the line names " + *kept + " as an incomplete join of " +
                       std::to_string(count) + " segments, and it is " +
                       (joined ? "a join of " + std::to_string(joined->size()) : "no join"));
    }
  }
  for (const std::string& line : lines) {
    const std::size_t end = line.find(".mp4: ");
    const std::size_t from = line.find(" from ");
    if (!starts_with(line, kOutputRoot) || end == std::string::npos || from == std::string::npos) {
      continue;
    }
    const std::string named = line.substr(0, end + 4);
    const std::size_t count = std::stoul(line.substr(from + 6));
    const std::optional<std::string> bytes = file(o.after, named);
    if (kept && named != *kept) {
      broken.push_back("the summary names " + named + ", the kept-file line " + *kept);
    } else if (!kept && named != out) {
      broken.push_back("the summary names " + named + ", not " + out);
    } else if (!bytes) {
      broken.push_back("the summary names " + named + ", and there is none");
    } else {
      const std::optional<std::vector<std::size_t>> joined = joined_entries(o.scenario, *bytes);
      if (!joined || joined->size() != count) {
        broken.push_back("the summary names " + named + " as a join of " + std::to_string(count) +
                         " segments, and it is " +
                         (joined ? "a join of " + std::to_string(joined->size()) : "no join"));
      }
    }
  }
  return broken;
}

std::vector<std::string> check_no_temporary_files(const Observation& o) {
  const std::optional<std::string> earlier = went_on_from(terminal_lines(o.terminal));
  const auto touched = [&](const std::string& path) {
    return in_root(path, kOutputRoot) || in_root(path, kSegmentRoot) ||
           (!o.job_dir.empty() && starts_with(path, o.job_dir)) ||
           (earlier && starts_with(path, *earlier));
  };
  std::vector<std::string> broken;
  for (const auto& [path, bytes] : o.after) {
    if (!is_temporary_name(base_name(path))) continue;
    if (!o.before.count(path)) {
      broken.push_back(path + ": a temporary file of the job stayed");
    } else if (touched(path)) {
      broken.push_back(path + ": a killed run's temporary file stayed");
    }
  }
  return broken;
}

std::vector<std::string> check_title_restored(const Observation& o) {
  const std::string& t = o.terminal;
  const std::size_t pushes = count_of(t, kPushTitle);
  const std::size_t pops = count_of(t, kPopTitle);
  std::vector<std::string> broken;
  if (pushes != pops) {
    broken.push_back("the title was pushed " + std::to_string(pushes) + " times and popped " +
                     std::to_string(pops) + " times");
  }
  const std::size_t last_pop = t.rfind(kPopTitle);
  const std::size_t last_set = t.rfind("\x1b]2;");
  if (last_set != std::string::npos && (last_pop == std::string::npos || last_set > last_pop)) {
    broken.push_back("the job's title was set after the user's came back");
  }
  return broken;
}

std::vector<std::string> check_promises(const Observation& o) {
  struct Check {
    const char* name;
    std::vector<std::string> (*check)(const Observation&);
  };
  static const Check kChecks[] = {
      {"P1 output kept or joined", check_output_kept_or_joined},
      {"P1 incomplete join beside", check_incomplete_join_beside},
      {"P1 refused stream untouched", check_refused_stream_untouched},
      {"P1 printed names", check_printed_names},
      {"P2 stored segments", check_stored_segments},
      {"P3 list order", check_list_order},
      {"P4 busy waits", check_busy_waits},
      {"P4 no request after patience", check_no_request_after_patience},
      {"P5 no temporary files", check_no_temporary_files},
      {"P5 title restored", check_title_restored},
  };
  std::vector<std::string> broken;
  for (const Check& c : kChecks) {
    for (const std::string& line : c.check(o)) broken.push_back(std::string(c.name) + ": " + line);
  }
  return broken;
}

}  // namespace vget::simulation
