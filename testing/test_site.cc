#include "testing/test_site.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testing/zlib_coding.h"

extern char** environ;

namespace vget::testing {
namespace {

namespace fs = std::filesystem;

// Temporary directories made by this process; all go when it exits.
std::mutex temp_mutex;
std::vector<fs::path> temp_dirs;

void remove_temp_dirs() {
  std::lock_guard<std::mutex> lock(temp_mutex);
  for (const auto& dir : temp_dirs) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  temp_dirs.clear();
}

fs::path make_private_dir() {
  std::string pattern = (fs::temp_directory_path() / "vget-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("test site: cannot create a temporary directory");
  }
  std::lock_guard<std::mutex> lock(temp_mutex);
  if (temp_dirs.empty()) std::atexit(remove_temp_dirs);
  temp_dirs.emplace_back(pattern);
  return pattern;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs the openssl command line without a shell; its output goes to a log in `dir`.
void run_openssl(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "openssl");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string log = (dir / "openssl.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("test site: cannot run openssl");
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("test site: openssl " + args[1] + " failed: " + read_file(log));
  }
}

void make_ec_key(const fs::path& dir, const fs::path& key) {
  run_openssl(dir, {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                    key.string()});
}

TestCa make_ca_in(const fs::path& dir, const std::string& name) {
  TestCa ca{(dir / "ca.pem").string(), (dir / "ca.key").string()};
  make_ec_key(dir, ca.key_file);
  run_openssl(dir, {"req", "-x509", "-new", "-key", ca.key_file, "-sha256", "-days", "2", "-subj",
                    "/CN=" + name, "-out", ca.cert_file});
  return ca;
}

struct ServerCertificate {
  std::string cert_file;
  std::string key_file;
};

// Signs a server certificate with `ca` for 127.0.0.1 and localhost, or for `host` alone.
ServerCertificate make_server_certificate(const TestCa& ca, const std::string& host) {
  static std::atomic<int> serial{1000};
  const fs::path dir = make_private_dir();
  ServerCertificate cert{(dir / "server.pem").string(), (dir / "server.key").string()};
  make_ec_key(dir, cert.key_file);
  const std::string csr = (dir / "server.csr").string();
  const std::string common_name = host.empty() ? "localhost" : host;
  run_openssl(dir,
              {"req", "-new", "-key", cert.key_file, "-subj", "/CN=" + common_name, "-out", csr});
  const fs::path ext = dir / "server.ext";
  {
    std::ofstream out(ext);
    out << "basicConstraints=CA:FALSE\n"
        << "keyUsage=critical,digitalSignature\n"
        << "extendedKeyUsage=serverAuth\n"
        << "subjectAltName="
        << (host.empty() ? std::string("IP:127.0.0.1,DNS:localhost") : "DNS:" + host) << "\n";
  }
  run_openssl(dir, {"x509", "-req", "-in", csr, "-CA", ca.cert_file, "-CAkey", ca.key_file,
                    "-set_serial", std::to_string(serial++), "-days", "2", "-sha256", "-extfile",
                    ext.string(), "-out", cert.cert_file});
  return cert;
}

// One CA per process signs every site's certificate; certificates are kept per host name.
struct CertificateCache {
  std::mutex mutex;
  std::optional<TestCa> ca;
  std::map<std::string, ServerCertificate> by_host;
};

CertificateCache& certificates() {
  static CertificateCache cache;
  return cache;
}

std::pair<TestCa, ServerCertificate> site_certificate(const std::string& host) {
  auto& cache = certificates();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!cache.ca) cache.ca = make_ca_in(make_private_dir(), "vget test site CA");
  auto it = cache.by_host.find(host);
  if (it == cache.by_host.end()) {
    it = cache.by_host.emplace(host, make_server_certificate(*cache.ca, host)).first;
  }
  return {*cache.ca, it->second};
}

// The first deflate block header becomes 0xFF: BTYPE 11 is reserved, so every inflater stops
// at once instead of perhaps reading damaged data as valid.
void corrupt(std::string& compressed, const std::string& encoding) {
  const std::size_t header = encoding == "gzip" ? 10 : 2;
  if (compressed.size() > header) compressed[header] = static_cast<char>(0xff);
}

void append_le32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// gzip of `expanded` bytes of `unit` repeated, made from one compressed piece of about a
// mebibyte, whole units, repeated (compressing a gibibyte byte by byte takes many seconds).
std::string gzip_of_repeated(std::uint64_t expanded, const std::string& unit) {
  const std::size_t units = std::max<std::size_t>((std::size_t{1} << 20) / unit.size(), 1);
  std::string piece;
  for (std::size_t i = 0; i < units; ++i) piece += unit;
  const std::string rest = piece.substr(0, static_cast<std::size_t>(expanded % piece.size()));
  // Raw blocks ended by a full flush stand alone: repeating them repeats the piece.
  const std::string blocks = zlib_compressed(piece, kRawDeflateWindow, ZlibFlush::full);
  std::string out("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
  const uLong piece_crc =
      crc32(0, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
  uLong crc = crc32(0, nullptr, 0);
  for (std::uint64_t i = 0; i < expanded / piece.size(); ++i) {
    out += blocks;
    crc = crc32_combine(crc, piece_crc, static_cast<z_off_t>(piece.size()));
  }
  if (!rest.empty()) {
    out += zlib_compressed(rest, kRawDeflateWindow, ZlibFlush::full);
    crc = crc32_combine(
        crc, crc32(0, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(rest.size())),
        static_cast<z_off_t>(rest.size()));
  }
  out += zlib_compressed("", kRawDeflateWindow, ZlibFlush::finish);
  append_le32(out, static_cast<std::uint32_t>(crc));
  append_le32(out, static_cast<std::uint32_t>(expanded & 0xffffffffu));
  return out;
}

constexpr std::size_t kGeneratorPeriod = 1048573;  // a prime just below a mebibyte

const std::string& generator_table() {
  static const std::string table = [] {
    std::mt19937 gen(20240611);
    std::string t(kGeneratorPeriod, '\0');
    for (auto& c : t) c = static_cast<char>(gen() & 0xff);
    return t;
  }();
  return table;
}

struct Route {
  std::deque<Reply> first;
  Reply then;
};

bool is_connection_detail(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

}  // namespace

TestCa make_test_ca(const std::string& name) { return make_ca_in(make_private_dir(), name); }

void generated_bytes(unsigned seed, std::uint64_t offset, char* out, std::size_t n) {
  const std::string& table = generator_table();
  // Each pass over the table is masked differently, so the body never repeats.
  std::uint64_t at = offset + std::uint64_t{seed} * 7919;
  const std::size_t written = n;
  while (n > 0) {
    const std::size_t position = static_cast<std::size_t>(at % kGeneratorPeriod);
    const std::size_t run = std::min(n, kGeneratorPeriod - position);
    const char mask = static_cast<char>((at / kGeneratorPeriod) * 31 + seed);
    for (std::size_t k = 0; k < run; ++k) out[k] = static_cast<char>(table[position + k] ^ mask);
    out += run;
    at += run;
    n -= run;
  }
  // Shaped as TS packets, each 188 bytes from the body's start beginning with the sync byte.
  out -= written;
  for (std::size_t k = (188 - offset % 188) % 188; k < written; k += 188) out[k] = '\x47';
}

std::string double_gzip(std::uint64_t expanded, char fill) {
  return double_gzip(expanded, std::string(1, fill));
}

std::string double_gzip(std::uint64_t expanded, const std::string& unit) {
  return zlib_compressed(gzip_of_repeated(expanded, unit), kGzipWindow);
}

TestCertificate site_ca_certificate() {
  const ServerCertificate cert = site_certificate("").second;
  return {cert.cert_file, cert.key_file};
}

struct TestSite::Impl {
  SiteOptions options;
  std::string ca_file;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread listener;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable stop_signal;
  bool stopping = false;
  std::map<std::string, Route> routes;
  std::function<Reply(const std::string&)> answerer;
  std::map<std::string, std::size_t> counts;
  std::vector<SeenRequest> seen;
  // Sockets of connections that made requests: kept-alive ones are closed on stop.
  std::set<int> connections;

  // Sleeps unless the site is being stopped; false when it is.
  bool wait(double seconds) {
    if (seconds <= 0) return !is_stopping();
    std::unique_lock<std::mutex> lock(mutex);
    return !stop_signal.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [this] { return stopping; });
  }

  bool is_stopping() {
    std::lock_guard<std::mutex> lock(mutex);
    return stopping;
  }

  Reply next_reply(const httplib::Request& req) {
    SeenRequest request{req.target, {}, req.remote_port, std::chrono::steady_clock::now()};
    for (const auto& [name, value] : req.headers) {
      if (!is_connection_detail(name)) request.headers.emplace_back(name, value);
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (req.ssl != nullptr) {
      const int fd = SSL_get_fd(req.ssl);
      connections.insert(fd);
      // Head and body go out in separate writes; without this the body's first bytes would
      // wait for the client's delayed acknowledgement.
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    seen.push_back(std::move(request));
    ++counts[req.target];
    auto it = routes.find(req.target);
    if (it == routes.end() && answerer) {
      const auto answer_with = answerer;
      lock.unlock();
      return answer_with(req.target);
    }
    if (it == routes.end()) {
      Reply missing;
      missing.status = 404;
      missing.body = "not found";
      missing.content_type = "text/plain";
      return missing;
    }
    if (it->second.first.empty()) return it->second.then;
    Reply reply = std::move(it->second.first.front());
    it->second.first.pop_front();
    return reply;
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    Reply reply = next_reply(req);
    if (!wait(reply.delay_before_s) || reply.reset_connection) {
      res.status = 500;
      reset(req);
      return;
    }
    res.status = reply.status;
    if (!reply.location.empty()) res.set_header("Location", reply.location);
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.generated_size > 0) {
      res.set_content_provider(
          static_cast<std::size_t>(reply.generated_size), reply.content_type,
          [this, seed = reply.generated_seed](std::size_t offset, std::size_t length,
                                              httplib::DataSink& sink) {
            return send_generated(seed, offset, length, sink);
          });
      return;
    }
    std::string bytes = std::move(reply.body);
    if (!reply.content_encoding.empty()) {
      bytes = zlib_compressed(bytes, coding_window_bits(reply.content_encoding));
      if (reply.corrupt_encoding) corrupt(bytes, reply.content_encoding);
      if (reply.cut_encoding) bytes.resize(bytes.size() / 2);
      res.set_header("Content-Encoding", reply.content_encoding);
    }
    if (bytes.empty()) {
      if (!reply.content_type.empty()) res.set_header("Content-Type", reply.content_type);
      return;
    }
    // Always through a provider with a known length: the library then sends the bytes as they
    // are (it would compress a plain text body on its own) and the faults can be timed.
    auto body = std::make_shared<std::string>(std::move(bytes));
    const std::size_t size = body->size();
    if (reply.chunked) {
      res.set_chunked_content_provider(
          reply.content_type, [body](std::size_t offset, httplib::DataSink& sink) {
            if (offset < body->size() && !sink.write(body->data() + offset, body->size() - offset)) {
              return false;
            }
            sink.done();
            return true;
          });
      return;
    }
    if (reply.announced_length > size) {
      res.set_content_provider(static_cast<std::size_t>(reply.announced_length), reply.content_type,
                               [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // Returning false drops the connection.
                                 return offset < body->size() &&
                                        sink.write(body->data() + offset, body->size() - offset);
                               });
      return;
    }
    res.set_content_provider(
        size, reply.content_type,
        [this, body, reply](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          return send_body(*body, offset, reply, sink);
        });
  }

  // Makes and writes the next piece of a generated body.
  bool send_generated(unsigned seed, std::size_t offset, std::size_t length,
                      httplib::DataSink& sink) {
    if (is_stopping()) return false;
    thread_local std::string piece(std::size_t{1} << 18, '\0');
    const std::size_t n = std::min(length, piece.size());
    generated_bytes(seed, offset, piece.data(), n);
    return sink.write(piece.data(), n);
  }

  // Writes the body from `offset` on with the reply's faults; false drops the connection.
  bool send_body(const std::string& body, std::size_t offset, const Reply& reply,
                 httplib::DataSink& sink) {
    const std::size_t size = body.size();
    if (reply.trickle_over_s > 0) {
      // A piece at least every quarter second, so every gap stays far below any time-out.
      const auto wanted = static_cast<std::size_t>(std::ceil(reply.trickle_over_s / 0.25)) + 1;
      const std::size_t pieces = std::clamp<std::size_t>(wanted, 1, size);
      const double gap =
          reply.trickle_over_s / static_cast<double>(std::max<std::size_t>(pieces - 1, 1));
      for (std::size_t i = 0; i < pieces; ++i) {
        const std::size_t begin = size * i / pieces;
        const std::size_t end = size * (i + 1) / pieces;
        if (end <= offset) continue;
        const std::size_t from = std::max(begin, offset);
        if (!sink.write(body.data() + from, end - from)) return false;
        if (i + 1 < pieces && !wait(gap)) return false;
      }
      return true;
    }
    const std::size_t half = size / 2;
    if (offset < half) {
      if (!sink.write(body.data() + offset, half - offset)) return false;
      if (reply.cut_mid_body) return false;
      if (!wait(reply.pause_mid_body_s)) return false;
      offset = half;
    }
    return sink.write(body.data() + offset, size - offset);
  }

  // The library waits out the keep-alive time of an idle connection before it stops; shutting
  // the socket down wakes that wait at once. A socket number that has been reused since is
  // touched only when it is still a connection to this site's port.
  void end_idle_connections() {
    std::lock_guard<std::mutex> lock(mutex);
    for (const int fd : connections) {
      sockaddr_in local{};
      socklen_t len = sizeof local;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
          local.sin_family == AF_INET && ntohs(local.sin_port) == port) {
        shutdown(fd, SHUT_RDWR);
      }
    }
  }

  // Drops the connection without a byte of response: the head the library writes afterwards
  // meets a closed socket, and the linger setting turns the final close into a reset.
  static void reset(const httplib::Request& req) {
    const int fd = req.ssl != nullptr ? SSL_get_fd(req.ssl) : -1;
    if (fd < 0) return;
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    shutdown(fd, SHUT_RDWR);
  }
};

TestSite::TestSite(SiteOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  const auto [ca, cert] = site_certificate(impl_->options.certificate_host);
  impl_->ca_file = ca.cert_file;
  impl_->server =
      std::make_unique<httplib::SSLServer>(cert.cert_file.c_str(), cert.key_file.c_str());
  if (!impl_->server->is_valid()) throw std::runtime_error("test site: TLS set-up failed");
  auto& server = *impl_->server;
  // Enough workers that silent or slow replies never hold up other requests.
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // Kept-alive connections serve many requests, as real servers let them.
  server.set_keep_alive_max_count(1000);
  server.set_pre_routing_handler(
      [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "GET" || req.method == "HEAD") {
          impl->answer(req, res);
        } else {
          res.status = 405;
        }
        return httplib::Server::HandlerResponse::Handled;
      });
  impl_->port = server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("test site: cannot bind to 127.0.0.1");
  impl_->listener = std::thread([&server] { server.listen_after_bind(); });
  // The socket already accepts connections; wait only so that stop() cannot come first.
  for (int i = 0; i < 5000 && !server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TestSite::~TestSite() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stop_signal.notify_all();
  impl_->server->stop();
  impl_->end_idle_connections();
  if (impl_->listener.joinable()) impl_->listener.join();
}

std::string TestSite::base_url() const {
  return "https://127.0.0.1:" + std::to_string(impl_->port);
}

std::string TestSite::url(const std::string& target) const { return base_url() + target; }

const std::string& TestSite::ca_file() const { return impl_->ca_file; }

void TestSite::serve(const std::string& target, Reply reply) {
  serve_sequence(target, {}, std::move(reply));
}

void TestSite::serve_sequence(const std::string& target, std::vector<Reply> first, Reply then) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->routes[target] = Route{std::deque<Reply>(std::make_move_iterator(first.begin()),
                                                  std::make_move_iterator(first.end())),
                                std::move(then)};
}

void TestSite::serve_body(const std::string& target, std::string body) {
  Reply reply;
  reply.body = std::move(body);
  serve(target, std::move(reply));
}

void TestSite::serve_redirect_chain(const std::string& target, int n, std::string final_body) {
  auto link = [&target](int i) { return i == 0 ? target : target + "/" + std::to_string(i); };
  for (int i = 0; i < n; ++i) {
    Reply hop;
    hop.status = 302;
    hop.location = url(link(i + 1));
    serve(link(i), std::move(hop));
  }
  serve_body(link(n), std::move(final_body));
}

void TestSite::answer_others_with(std::function<Reply(const std::string& target)> answerer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->answerer = std::move(answerer);
}

std::size_t TestSite::request_count(const std::string& target) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->counts.find(target);
  return it == impl_->counts.end() ? 0 : it->second;
}

std::vector<std::string> TestSite::request_log() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::string> log;
  for (const auto& request : impl_->seen) log.push_back(request.target);
  return log;
}

std::vector<SeenRequest> TestSite::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->seen;
}

std::vector<double> TestSite::seconds_between_requests(const std::string& target) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<double> pauses;
  const std::chrono::steady_clock::time_point* previous = nullptr;
  for (const auto& request : impl_->seen) {
    if (request.target != target) continue;
    if (previous != nullptr) {
      pauses.push_back(std::chrono::duration<double>(request.arrived - *previous).count());
    }
    previous = &request.arrived;
  }
  return pauses;
}

}  // namespace vget::testing
