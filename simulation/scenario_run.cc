/*
 * Turns a seed into a verdict. run_scenario draws the scenario, enters a fresh temporary
 * directory, readies the shared site, lays out what earlier jobs left, and takes a snapshot of the
 * files on either side of the real job. What it sees goes into one Observation, which
 * check_promises judges and the report helpers turn into text. The file helpers use relative
 * paths, so they are right only while the scenario's own directory is the current one. The current
 * directory, environment, interrupt state and site belong to the whole process, so scenarios must
 * run one after another.
 */
#include "simulation/scenario_run.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/job.h"
#include "app/platform.h"
#include "common/message.h"
#include "screen/message_text.h"
#include "simulation/fake_terminal.h"
#include "simulation/not_video.h"
#include "simulation/promises.h"
#include "simulation/stream_cipher.h"
#include "simulation/video_bytes.h"
#include "store/job_record.h"
#include "store/segment_naming.h"
#include "store/working_tree.h"
#include "testing/video_pages.h"

namespace vget::simulation {
namespace {

namespace fs = std::filesystem;

// The earlier job's name: long before any job the simulation runs.
constexpr char kEarlierJob[] = "1700000000";

// The one test after the write covers a failed open as well: the stream is then already in a
// failed state and the write does nothing.
void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("simulation: cannot write " + path);
}

// A file that cannot be opened reads as an empty string, with no error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Keys are paths relative to the current directory, with forward slashes on every platform, and
// the contents are held whole. Directories are not recorded, so an empty one leaves no trace.
Files snapshot() {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), ".").generic_string()] = read_file(entry.path());
  }
  return files;
}

// Leaves out the directory that lay_out_before made, so after a run only those the job itself
// added remain. The existence check matters because directory_iterator throws on a missing
// directory.
std::vector<std::string> job_directories() {
  std::vector<std::string> dirs;
  if (!fs::exists(kSegmentRoot)) return dirs;
  for (const auto& entry : fs::directory_iterator(kSegmentRoot)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && name != kEarlierJob) dirs.push_back(name);
  }
  return dirs;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
  // again. `from` must not be empty: an empty one is found at every position and the loop would
  // not end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What an older version of the program kept for entry `i`: the segment as sent when it was
// encrypted or disguised, else an answer that is no video, which it took for one (an empty one
// it never kept).
std::string stale_segment(const Scenario& s, std::size_t i) {
  // A generator of its own for each entry, so the bytes do not depend on which other entries are
  // stale: seed 2, entry 3 starts from 65.
  std::mt19937_64 rng(s.seed * 31 + i);
  const std::string video = segment_video(s, s.entries[i]);
  const std::optional<Cipher> cipher = cipher_of(s, i);
  if (cipher) return encrypt(video, *cipher);
  if (s.disguised) return disguise(rng) + video;
  // Not a part (206): its first whole packets are video by their bytes, and nothing but the
  // status it came with, long gone, told it from a whole segment.
  for (int draw = 0; draw < 16; ++draw) {
    const testing::Reply answer = not_video_answer(rng, video, s.init_section, std::nullopt);
    if (answer.status != 206 && !answer.body.empty()) return answer.body;
  }
  // Reached when all sixteen draws were empty or a 206. The fixed page keeps the loop bounded and
  // the result non-empty.
  return "<html>Please sign in</html>";
}

// The working directory as the scenario has it before the job.
void lay_out_before(const Scenario& s, const std::string& page) {
  fs::create_directories(kOutputRoot);
  const std::string output = output_path(s);
  if (s.output_before == OutputBefore::this_video) {
    write_file(output, complete_join(s));
  } else if (s.output_before == OutputBefore::other_video) {
    write_file(output, testing::random_bytes(700, static_cast<unsigned>(s.seed) + 1));
  }
  if (s.earlier != EarlierJobState::none) {
    // Its tokens have run out since: the same addresses with another query.
    const std::string base = page.substr(0, page.rfind('/') + 1);
    // The base keeps its last slash: for a page at /v/watch the entry 0.ts?t=new becomes
    // /v/0.ts?t=old. An entry without that query keeps its address.
    std::vector<std::string> addresses;
    for (const std::string& entry : s.entries) {
      addresses.push_back(base + replace_all(entry, "?t=new", "?t=old"));
    }
    const bool other = s.earlier == EarlierJobState::other_page;
    fs::create_directories(std::string(kSegmentRoot) + kEarlierJob);
    // Named as this program names a job's files: an fMP4 stream's by their place.
    const SegmentNaming naming = s.init_section ? SegmentNaming::fragments_by_position
                                                : choose_segment_naming(addresses);
    // With other_page only the recorded page differs. The addresses and file names are those of
    // this video, so they cannot tell the two jobs apart.
    write_job_record(kEarlierJob, other ? page + "?v=other" : page, addresses, naming);
    const std::vector<std::string> bodies = entry_bodies(s);
    for (std::size_t i = 0; i < s.entries.size(); ++i) {
      // The record lists every entry, but a file is written only for those held; the gaps are what
      // makes an earlier job partial.
      if (!s.earlier_holds[i]) continue;
      write_file(std::string(kSegmentRoot) + kEarlierJob + "/" +
                     *segment_file_name(naming, addresses[i], i),
                 other              ? testing::random_bytes(90, static_cast<unsigned>(i))
                 : s.earlier_stale[i] ? stale_segment(s, i)
                                      : bodies[i]);
    }
  }
  if (s.leftover_temporary_files) {
    write_file(std::string(kOutputRoot) + ".merge.8123456789-3.part", "half a merge");
    write_file(std::string(kSegmentRoot) + ".1700000001.m3u8.8123456789-4.part", "#EXTM3U\n");
    // Only with an earlier job laid out: write_file creates missing directories, and would
    // otherwise leave that job's directory without a record.
    if (s.earlier != EarlierJobState::none) {
      write_file(std::string(kSegmentRoot) + kEarlierJob + "/.0.ts.8123456789-5.part", "half");
    }
  }
}

// Once per process: the program's own interrupt handler, a terminal that keeps titles, and no
// proxy from the environment between the job and the local site.
void prepare_process() {
  static std::once_flag once;
  std::call_once(once, [] {
    install_interrupt_handler();
    setenv("TERM", "xterm-256color", 1);
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
  });
}

// Reading and pausing must use the same factor, or a pause would not move the clock by its own
// length. At a scale of 50, 0.1 s of real time reads as 5 s, and a pause of 1 s sleeps 20 ms. The
// cast is needed because multiplying by a double gives a floating-point duration.
PauseClock scaled_clock(std::chrono::steady_clock::time_point origin) {
  using std::chrono::steady_clock;
  return {[origin] {
            return origin + std::chrono::duration_cast<steady_clock::duration>(
                                (steady_clock::now() - origin) * kTestClockScale);
          },
          [](steady_clock::duration pause) { std::this_thread::sleep_for(pause / kTestClockScale); }};
}

// The terminal's bytes as readable lines: escape sequences and carriage returns shown, not
// acted on, by whatever shows the report.
std::string readable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\x1b') {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\a') {
      out += "\\a";
    } else {
      out += c;
    }
  }
  return out;
}

// Follow-ups of a redirect are left out, so a redirected segment request counts once. First and
// last go by the order of the log.
std::string requests_figure(const Observation& o) {
  std::size_t count = 0;
  std::optional<std::chrono::steady_clock::time_point> first, last;
  for (const LoggedRequest& r : o.requests) {
    if (r.entry.empty() || r.follow_up) continue;
    ++count;
    if (!first) first = r.arrived;
    last = r.arrived;
  }
  // Real seconds times the scale give the job's clock: 0.4 s at 50 is 20 s. Without any segment
  // request the span is 0.
  const double span = first ? std::chrono::duration<double>(*last - *first).count() * o.scale : 0.0;
  std::ostringstream out;
  out.precision(3);
  out << count << " segment requests, the last " << span << " s after the first";
  return out.str();
}

std::string request_log(const Observation& o) {
  // Indexed by AnswerKind's numeric value, so the names must stay in the enum's order and a new
  // kind needs its name at the same place.
  static const char* const kKinds[] = {"text",  "whole",    "empty",     "web page",
                                       "error", "busy",     "cut",       "stall",
                                       "redirect", "not video", "encoded", "part"};
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(2);
  for (const LoggedRequest& r : o.requests) {
    if (r.entry.empty()) continue;
    out << "    " << std::chrono::duration<double>(r.arrived - o.origin).count() * o.scale << " s "
        << (r.follow_up ? "(redirected) " : "") << r.entry << ": "
        << kKinds[static_cast<int>(r.kind)];
    if (r.kind == AnswerKind::busy) {
      out << ", Retry-After " << (r.retry_after_text.empty() ? "none" : r.retry_after_text);
    }
    if (r.interrupt) out << ", Ctrl-C";
    out << "\n";
  }
  return out.str();
}

// Makes a temporary directory current for its own lifetime. Copying is deleted because two owners
// would both remove the directory.
class WorkingDirectory {
 public:
  WorkingDirectory() : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "vget-sim-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so the pattern is a modifiable string
    // and is the directory's path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("simulation: no temp dir");
    dir_ = pattern;
    fs::current_path(dir_);
  }
  ~WorkingDirectory() {
    std::error_code ignored;
    // Step out first: otherwise the process would be left in a directory that no longer exists.
    // The error_code forms are used because an exception leaving a destructor would end the
    // process.
    fs::current_path(previous_, ignored);
    fs::remove_all(dir_, ignored);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path previous_;
  fs::path dir_;
};

}  // namespace

FaultSite& shared_fault_site() {
  // Built on the first call and kept until the process exits. The extra 0.3 s makes a stall
  // outlast the job's segment time-out, 1.3 s against 1.0 s in an ordinary build.
  static FaultSite site(kTestSegmentTimeoutSeconds + 0.3);
  return site;
}

ScenarioResult run_scenario(std::uint64_t seed) {
  // Must come before the site can raise SIGINT, whose default action would end the test process.
  prepare_process();
  const auto started = std::chrono::steady_clock::now();
  FaultSite& site = shared_fault_site();
  Observation o;
  o.scenario = draw_scenario(seed);
  o.scale = kTestClockScale;
  o.patience_seconds = kTestPatienceSeconds;
  o.in_flight_seconds = kTestInFlightSeconds;
  ScenarioResult result;
  result.description = describe(o.scenario);
  {
    // The directory is gone at the end of this block, so whatever the checks need from it must be
    // in `o` by then.
    const WorkingDirectory dir;
    // Begun before the layout, because the earlier job's record and addresses are built from the
    // page's address.
    const std::string page = site.begin(o.scenario, [] { raise(SIGINT); });
    lay_out_before(o.scenario, page);
    o.before = snapshot();

    FetchOptions fetch;
    fetch.ca_file = site.ca_file();
    fetch.timeout_seconds = kTestSegmentTimeoutSeconds;
    // The scaled clock and the request log both count from this moment, so their times can be
    // compared.
    o.origin = std::chrono::steady_clock::now();
    const JobTiming timing{std::chrono::seconds(kTestPatienceSeconds), scaled_clock(o.origin)};
    // The state belongs to the process: a Ctrl-C kept from an earlier scenario would count against
    // this job.
    reset_interrupt_state();
    std::string failure;
    {
      // Declared outside the try so that its output is collected after a failure too.
      FakeTerminal terminal;
      try {
        // The return value tells an interrupted job from a merged one; a failure arrives as an
        // exception. That is an outcome to be judged like the others, not an error of the test.
        o.outcome = run_job(page, fetch, timing) == JobEnd::interrupted ? JobOutcome::interrupted
                                                                        : JobOutcome::merged;
      } catch (const Failure& e) {
        o.outcome = JobOutcome::failed;
        failure = message_text(e.said(), Language::english);
      } catch (const std::exception& e) {
        o.outcome = JobOutcome::failed;
        failure = e.what();
      }
      o.terminal = terminal.end();
    }
    o.requests = site.end();
    // Noted in the description only, so that a reader of the report knows the drawn interrupt
    // played no part.
    if (o.scenario.interrupt_at_request &&
        std::none_of(o.requests.begin(), o.requests.end(),
                     [](const LoggedRequest& r) { return r.interrupt; })) {
      result.description += " (the Ctrl-C's request never came)";
    }
    reset_interrupt_state();
    o.after = snapshot();
    const std::vector<std::string> dirs = job_directories();
    // With no new directory, or several, job_dir keeps its initial value.
    if (dirs.size() == 1) o.job_dir = std::string(kSegmentRoot) + dirs[0] + "/";
    result.console =
        readable(o.terminal) + (failure.empty() ? "" : "[job failed: " + failure + "]\n");
  }
  result.broken = check_promises(o);
  result.requests = requests_figure(o);
  result.request_log = request_log(o);
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

}  // namespace vget::simulation
