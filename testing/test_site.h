// An HTTPS site for tests: an in-process server on 127.0.0.1 (free port) with a test CA and
// server certificate made when it starts. It serves given paths and can inject faults per path.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vget::testing {

// How one request to a path is answered.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/octet-stream";
  // "gzip" or "deflate": the body is compressed on the way out and labelled so.
  std::string content_encoding;
  // Compressed bytes are damaged so that decoding fails (with content_encoding set).
  bool corrupt_encoding = false;
  // The compressed bytes end halfway through (with content_encoding set), and the head
  // announces only those: nothing at the HTTP level shows the cut.
  bool cut_encoding = false;
  // Sent as a Location header (use with a 3xx status).
  std::string location;
  // Silence before the response head is sent, in seconds.
  double delay_before_s = 0;
  // Silence after the first half of the body, in seconds.
  double pause_mid_body_s = 0;
  // Close the connection after the first half of the body (the head announces it whole).
  bool cut_mid_body = false;
  // Reset the connection before any response is sent.
  bool reset_connection = false;
  // Send the body in even pieces spread over this many seconds (a slow but steady transfer).
  double trickle_over_s = 0;
  // Further response headers, e.g. {"Set-Cookie", "id=1"}, sent as given.
  std::vector<std::pair<std::string, std::string>> headers;
  // Non-zero: the body is this many bytes of generated_bytes(generated_seed, ...), made as
  // they are sent and never held whole; `body` and the faults above are not used.
  std::uint64_t generated_size = 0;
  unsigned generated_seed = 0;
  // Larger than the body: the head announces this length, the body is sent, and then the
  // connection is closed.
  std::uint64_t announced_length = 0;
  // The body goes in chunks (Transfer-Encoding: chunked), with no Content-Length, ended
  // properly. Keep a media type the library does not compress on its own (the default).
  bool chunked = false;
};

// Bytes [offset, offset + n) of the generated body with this seed, into `out`. Bodies with
// different seeds differ, and no stretch of a body repeats within a mebibyte. Every 188th byte
// from the start is the TS sync byte 0x47: a body of a multiple of 188 bytes is TS packets.
void generated_bytes(unsigned seed, std::uint64_t offset, char* out, std::size_t n);

// `expanded` bytes of `fill`, compressed with gzip and the result compressed with gzip again
// (about 1000:1 each time): serve it with the header Content-Encoding: "gzip, gzip". Made in
// pieces, never holding the expanded bytes.
std::string double_gzip(std::uint64_t expanded, char fill);
// The same for `expanded` bytes of `unit` over and over (a TS packet, say: a body that is video
// as far as it goes).
std::string double_gzip(std::uint64_t expanded, const std::string& unit);

// One request as the site received it.
struct SeenRequest {
  std::string target;
  // Header names and values as sent by the client, in the server's (name-sorted) order.
  std::vector<std::pair<std::string, std::string>> headers;
  // The client's port: requests with the same one came over the same connection.
  int remote_port = 0;
  // When the site read the request, to measure the pauses between a client's attempts.
  std::chrono::steady_clock::time_point arrived;
};

struct SiteOptions {
  // Host name the server certificate is made for (as a DNS name), besides nothing else.
  // Empty: the certificate names 127.0.0.1 (IP) and localhost, the usual case.
  std::string certificate_host;
};

// A CA with a certificate and key in PEM files in a private temporary directory.
struct TestCa {
  std::string cert_file;
  std::string key_file;
};

// A certificate for 127.0.0.1 and localhost, signed by the CA of every TestSite (so trusted
// wherever ca_file() is), for other local servers such as an HTTPS proxy.
struct TestCertificate {
  std::string cert_file;
  std::string key_file;
};
TestCertificate site_ca_certificate();

// A fresh CA of its own (not the one a TestSite uses), e.g. to show an untrusted chain fails.
// Files live until the test program exits.
TestCa make_test_ca(const std::string& name);

class TestSite {
 public:
  explicit TestSite(SiteOptions options = {});
  ~TestSite();
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  // "https://127.0.0.1:PORT"
  std::string base_url() const;
  // base_url() + target; target starts with "/" and may hold a query.
  std::string url(const std::string& target) const;
  // PEM file of the CA that signed this site's certificate.
  const std::string& ca_file() const;

  // Every request for target (path plus query, exactly as requested) gets this reply.
  void serve(const std::string& target, Reply reply);
  // The first replies.size() requests get those replies in order, later ones get `then`.
  void serve_sequence(const std::string& target, std::vector<Reply> first, Reply then);
  // Shorthands.
  void serve_body(const std::string& target, std::string body);
  // target -> target/1 -> ... -> target/n (n redirects, 302), and target/n serves final_body.
  void serve_redirect_chain(const std::string& target, int n, std::string final_body);

  // A target without a route of its own is answered by `answerer` (called on the server's
  // threads, one call per request, outside the site's lock) instead of with 404.
  void answer_others_with(std::function<Reply(const std::string& target)> answerer);

  // Requests seen for target so far, and every target requested in arrival order.
  std::size_t request_count(const std::string& target) const;
  std::vector<std::string> request_log() const;
  // Every request with its headers, in arrival order.
  std::vector<SeenRequest> requests() const;
  // Seconds from each request for target to the next one for it, in arrival order.
  std::vector<double> seconds_between_requests(const std::string& target) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vget::testing
