/*
 * Runs the program under test in its own mount namespace and collects what it prints. The Program
 * constructor prepares files in files_, then starts unshare with a shell script that binds a
 * private certificate directory over the system's and runs the program in the work directory.
 * Output goes to files that out() and err() read afresh, so a test can poll them while the program
 * runs. wait() reaps the child and keeps its status, which tells the destructor whether there is
 * still something to kill. The other functions build commands and environments, or bring output
 * into a form that can be compared.
 */
#include "testing/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "testing/processes.h"

extern char** environ;

namespace vget::testing {
namespace {

constexpr char kSystemCertificates[] = "/etc/ssl/certs";
constexpr char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

// Links to the system's certificate files; extra_ca_file goes into the bundle file and under
// its subject hash for hashed-directory lookups.
std::string make_certificate_directory(const std::string& root, const std::string& extra_ca_file) {
  namespace fs = std::filesystem;
  const std::string dir = root + "/certs";
  fs::create_directory(dir);
  for (const auto& entry : fs::directory_iterator(kSystemCertificates)) {
    const fs::path name = entry.path().filename();
    // The bundle is written as a file of its own below; with a link here, that write would go
    // through to the system's bundle.
    if (name == "ca-certificates.crt") continue;
    std::error_code error;
    // The entries are often links themselves, and a relative one would not resolve from the new
    // directory, so each link points at the final target. Entries that do not resolve are left
    // out.
    const fs::path target = fs::canonical(entry.path(), error);
    if (!error) fs::create_symlink(target, fs::path(dir) / name, error);
  }
  const std::string extra = read_file(extra_ca_file);
  // The newline keeps the last line of the bundle and the first of the extra certificate apart,
  // should the bundle not end in one.
  std::ofstream(dir + "/ca-certificates.crt", std::ios::binary) << read_file(kSystemBundle) << "\n"
                                                                << extra;

  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(extra.data(), static_cast<int>(extra.size())), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!cert) throw std::runtime_error("cannot read " + extra_ca_file);
  char hashed[32];
  // OpenSSL looks certificates up by name: eight hex digits of the subject hash, a dot and a
  // counter for equal hashes. A hash of 0x1a2b gives "00001a2b.0".
  std::snprintf(hashed, sizeof hashed, "%08lx.0", X509_subject_name_hash(cert.get()));
  std::ofstream(dir + "/" + hashed, std::ios::binary) << extra;
  return dir;
}

// The script expects the certificate directory as $0, the work directory as $1 and the program as
// $2. With an empty `then` the program replaces the shell and keeps its PID; otherwise the shell
// stays, and `then` follows the program word directly, so " | cat" gives "$2" | cat.
std::string private_ca_script(const std::string& then) {
  return "mount --bind \"$0\" " + std::string(kSystemCertificates) + " && cd \"$1\" && " +
         (then.empty() ? "exec \"$2\"" : "\"$2\"" + then);
}

namespace {

bool is_proxy_variable(std::string_view entry) {
  // Cut at "=" and lowered, so "HTTPS_PROXY=x" becomes "https_proxy" and matches as "no_proxy"
  // does. The length test keeps size() - 6 from wrapping round for short names.
  std::string name(entry.substr(0, entry.find('=')));
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.size() >= 6 && name.compare(name.size() - 6, 6, "_proxy") == 0;
}

}  // namespace

std::vector<std::string> child_environment(const Environment& extra) {
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  const auto given = [&extra](std::string_view name) {
    return std::any_of(extra.begin(), extra.end(),
                       [name](const auto& e) { return e.first == name; });
  };
  // The program's language comes from these alone: a test's expectations are English unless
  // the test asks for another, whatever the machine running it speaks.
  const auto sets_language = [](std::string_view name) {
    return name == "LC_ALL" || name == "LC_MESSAGES" || name == "LANG";
  };
  std::vector<std::string> entries;
  bool has_ctype = given("LC_CTYPE");
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view name = name_of(*e);
    // A name the test gives is dropped here and added at the end, so the inherited value does not
    // stand beside it. Proxy settings of the machine are dropped too, yet a test can still pass
    // its own through extra.
    if (is_proxy_variable(*e) || given(name) || sets_language(name)) continue;
    if (name == "LC_CTYPE") has_ctype = true;
    entries.emplace_back(*e);
  }
  if (!given("LANG")) entries.emplace_back("LANG=C");
  // LANG=C alone would make the character set ASCII for a terminal (tmux) or a runner (Wine).
  if (!has_ctype) entries.emplace_back("LC_CTYPE=C.UTF-8");
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

namespace {

long peak_memory_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The line reads like "VmHWM:    5120 kB": past the six characters of the label, atol skips
    // the blanks and stops after the digits, giving 5120. A process that has ended has no such
    // line, and the 0 returned then does not lower the caller's maximum.
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

}  // namespace

std::string single_quoted(const std::string& s) {
  // Inside single quotes the shell takes every character literally except the quote itself, which
  // cannot be escaped there, so such text is refused.
  if (s.find('\'') != std::string::npos) throw std::runtime_error("quote in " + s);
  return "'" + s + "'";
}

std::vector<std::string> runner_command(const std::string& program) {
  const char* runner = std::getenv("VGET_TEST_RUNNER");
  if (runner == nullptr || *runner == '\0') return {program};
  return {runner, program};
}

// VGET_TEST_PROGRAM replaces the binary, and only then is the runner put in front. A binary tested
// as built is started directly, even if VGET_TEST_RUNNER is set.
std::vector<std::string> program_command(const std::string& binary) {
  const char* other = std::getenv("VGET_TEST_PROGRAM");
  if (other == nullptr || *other == '\0') return {binary};
  return runner_command(other);
}

bool program_is_windows() {
  // The program is the last word, with or without a runner. If no other program is set, this is
  // the empty string passed in, and the answer is false.
  const std::string command = program_command("").back();
  return command.ends_with(".exe");
}

std::vector<std::string> names_in(const std::string& dir, Entries which) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(std::filesystem::path(dir), error), end;
       !error && it != end; it.increment(error)) {
    // Keeps an entry when "is a directory" agrees with "directories are wanted", so one test
    // serves both kinds. A failed listing ends the loop, and the names found so far are returned;
    // a missing directory gives none.
    if (which != Entries::all && it->is_directory() != (which == Entries::directories)) continue;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as empty text, not as an error, so output can be polled
  // before its file exists.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line: "a\nb\n" gives "a" and "b". A carriage return stays part
  // of its line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string mask_time_and_rate(const std::string& summary) {
  static const RE2 time_and_rate(
      R"( in (\d+\.\d s|\d+:\d\d|\d+:\d\d:\d\d) \((\d+ B/s|\d+\.\d [KMG]B/s|-- B/s)\))");
  // A job that downloaded nothing shows no rate.
  static const RE2 time_alone(R"( in (\d+\.\d s|\d+:\d\d|\d+:\d\d:\d\d)(,|$))");
  std::string masked = summary;
  // " in 3.2 s (1.5 MB/s)" becomes " in T (R)". Without a rate, " in 0:42, " becomes " in T, ",
  // the second group putting the comma back. Just the first match is replaced, and text matching
  // neither pattern is returned unchanged.
  if (!RE2::Replace(&masked, time_and_rate, " in T (R)"))
    RE2::Replace(&masked, time_alone, " in T\\2");
  return masked;
}

std::string summary_size(std::uint64_t bytes) {
  // Units are decimal: 1500 bytes give "1.5 KB", 999,949 give "999.9 KB" and 999,950 give "1.0
  // MB". GB is the largest unit, so its number simply keeps growing.
  if (bytes < 1000) return std::to_string(bytes) + " B";
  const double n = static_cast<double>(bytes);
  char text[32];
  // 999.95 KB would print as "1000.0 KB": from there on the next unit.
  if (n < 999'950) {
    std::snprintf(text, sizeof text, "%.1f KB", n / 1e3);
  } else if (n < 999'950'000) {
    std::snprintf(text, sizeof text, "%.1f MB", n / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f GB", n / 1e9);
  }
  return text;
}

std::vector<std::string> masked_lines(const std::string& err) {
  std::vector<std::string> lines = split_lines(err);
  for (auto& line : lines) line = mask_time_and_rate(line);
  return lines;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vget-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable string, and pattern
  // holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  // A destructor must not throw, so whatever cannot be removed is left behind silently.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

bool can_run_with_private_ca() {
  // Being root is not enough: a container may still forbid new mount namespaces, so one is tried
  // for real, after the two cheaper tests.
  return geteuid() == 0 && std::filesystem::exists(kSystemBundle) &&
         std::system("unshare -m true >/dev/null 2>&1") == 0;
}

Program::Program(const std::string& binary, const std::string& workdir,
                 const std::string& extra_ca_file, const ProgramOptions& options) {
  const std::string certificates = make_certificate_directory(files_.path, extra_ca_file);
  int in_pipe[2];
  if (pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  // The child must not inherit the writing end. If it held that end of its own input open, it
  // would never see the input end when this side closes.
  fcntl(in_pipe[1], F_SETFD, FD_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_addclose(&actions, in_pipe[0]);
  const std::string out_path = files_.path + "/out", err_path = files_.path + "/err";
  std::string terminal_path;
  if (options.stderr_on_terminal) {
    terminal_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_fd_ < 0 || grantpt(terminal_fd_) != 0 || unlockpt(terminal_fd_) != 0) {
      throw std::runtime_error("cannot open a pseudo-terminal");
    }
    terminal_path = ptsname(terminal_fd_);
    winsize size = {};
    // A fixed size, so that output fitted to the terminal's width is the same on every machine.
    size.ws_col = 100;
    size.ws_row = 30;
    ioctl(terminal_fd_, TIOCSWINSZ, &size);
    posix_spawn_file_actions_addopen(&actions, 2, terminal_path.c_str(), O_RDWR | O_NOCTTY, 0);
    // Both streams then arrive through the terminal in the error file, so err() holds them mixed
    // and out() reads as empty.
    if (options.stdout_on_terminal) posix_spawn_file_actions_adddup2(&actions, 2, 1);
    // Held open here too: a terminal whose other side was never opened reads as ended.
    terminal_user_fd_ = open(terminal_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_user_fd_ < 0) throw std::runtime_error("cannot open " + terminal_path);
    // Drained all the time, so the program never waits on a full terminal.
    terminal_reader_ = std::thread([fd = terminal_fd_, err_path] {
      std::ofstream err(err_path, std::ios::binary);
      char buffer[65536];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        err.write(buffer, n);
        // Flushed after each read, so that err() sees the text while the program still runs.
        err.flush();
      }
    });
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  if (!options.stdout_on_terminal) {
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  // $0: the certificate directory, $1: workdir, $2: the small disk's mount point, then the
  // command: the program (or its runner, which execs it in turn).
  std::string trust = "mount --bind \"$0\" " + std::string(kSystemCertificates);
  if (!options.resolv_conf.empty()) {
    const std::string resolv_conf = files_.path + "/resolv.conf";
    std::ofstream(resolv_conf, std::ios::binary) << options.resolv_conf;
    trust += " && mount --bind " + single_quoted(resolv_conf) + " /etc/resolv.conf";
  }
  if (!options.hosts.empty()) {
    const std::string hosts = files_.path + "/hosts";
    std::ofstream(hosts, std::ios::binary) << options.hosts;
    trust += " && mount --bind " + single_quoted(hosts) + " /etc/hosts";
  }
  std::string script;
  std::string disk;
  if (options.disk_bytes == 0) {
    // unshare execs the shell, which execs the program: the child's pid is the program's.
    script = trust + " && cd \"$1\" && shift 2 && exec \"$@\"";
  } else {
    // The small file system lives only as long as the namespace, so its content is copied
    // back into workdir (hidden files too) before the shell ends.
    disk = files_.path + "/disk";
    std::filesystem::create_directory(disk);
    // w and d keep the two paths because shift leaves just the command in "$@". A semicolon
    // follows the command, so the files are copied back even when it fails, and its status is
    // saved first to be the shell's own. Emptying workdir before the copy keeps files that the
    // program deleted from reappearing. The shell stays as the parent here, so pid_ is the
    // shell's.
    script = trust + " && mount -t tmpfs -o size=" + std::to_string(options.disk_bytes) +
             " vget-test-disk \"$2\" && cp -a \"$1\"/. \"$2\"/ && cd \"$2\" && { w=$1; d=$2; "
             "shift 2; \"$@\"; status=$?; cd / && find \"$w\" -mindepth 1 -delete && "
             "cp -a \"$d\"/. \"$w\"/; exit $status; }";
  }
  // The "-" holds the place of $2 when there is no small disk, so that "shift 2" leaves exactly
  // the command in both scripts.
  std::vector<std::string> args = {
      "unshare", "-m",         "sh",    "-c",
      script,    certificates, workdir, disk.empty() ? std::string("-") : disk};
  // exact_program ignores VGET_TEST_PROGRAM but still applies the runner to the given binary.
  for (const std::string& word :
       options.exact_program ? runner_command(binary) : program_command(binary)) {
    args.push_back(word);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = child_environment(options.environment);
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, "unshare", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  if (rc != 0) {
    // A constructor that throws does not get its destructor run, so the terminal is closed by
    // hand; destroying the reader thread while it is still joinable would end the test process.
    close_terminal();
    close(in_pipe[1]);
    throw std::runtime_error("cannot start the program");
  }
  stdin_fd_ = in_pipe[1];
}

Program::~Program() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  // -2 stands for "not reaped yet". After wait() has stored any other status the PID may belong to
  // another process, so it must not be signalled.
  if (status_ == -2 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close_terminal();
}

void Program::close_terminal() {
  // With the program gone and this side closed, the terminal reads as ended (EIO).
  if (terminal_user_fd_ >= 0) close(terminal_user_fd_);
  terminal_user_fd_ = -1;
  // Joined before terminal_fd_ is closed, because the thread is still reading from that
  // descriptor. It ends once the program's side and terminal_user_fd_ are both closed, so callers
  // must see to it first that the program is gone. The -1 values and the joinable test make a
  // second call do nothing.
  if (terminal_reader_.joinable()) terminal_reader_.join();
  if (terminal_fd_ >= 0) close(terminal_fd_);
  terminal_fd_ = -1;
}

void Program::type(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A write to a pipe may take only part of the text, so the loop goes on from where it stopped.
    const ssize_t n = write(stdin_fd_, text.data() + done, text.size() - done);
    if (n <= 0) throw std::runtime_error("cannot write to the program");
    done += static_cast<std::size_t>(n);
  }
}

void Program::end_input() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  // Keeps the destructor, or a second call, from closing a descriptor number that may have been
  // given out again.
  stdin_fd_ = -1;
}

void Program::interrupt() { kill(pid_, SIGINT); }

void Program::kill_now() { kill(pid_, SIGKILL); }

bool Program::wait_for_output(const std::string& needle, std::chrono::seconds limit) {
  return wait_for_output(
      [&](const std::string& out) { return out.find(needle) != std::string::npos; }, limit);
}

bool Program::wait_for_output(const std::function<bool(const std::string&)>& done,
                              std::chrono::seconds limit) {
  // done gets all of standard output from the start each time, so text that arrives in several
  // writes is still found. The program's end does not stop the waiting; only a match or the limit
  // does.
  return poll_until([&] { return done(out()); }, limit);
}

int Program::wait(std::chrono::seconds limit) {
  if (status_ != -2) return status_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int raw = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // The kernel's own peak for a spawned child also counts this (large) test process, so
    // the program's high-water mark is read while it runs.
    max_rss_kib_ = std::max(max_rss_kib_, peak_memory_kib(pid_));
    const pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      // A death by signal is reported as shells do it: SIGINT (2) gives 130 and SIGKILL (9) gives
      // 137. Later calls return the stored status without touching the PID.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Out of time: the child is killed and reaped here, and -1 marks this apart from the values an
  // exit or a signal gives above.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  status_ = -1;
  return status_;
}

std::string Program::out() const { return read_file(files_.path + "/out"); }
std::string Program::err() const { return read_file(files_.path + "/err"); }

}  // namespace vget::testing
