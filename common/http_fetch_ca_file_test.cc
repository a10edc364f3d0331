// Certificate checks of the Windows build's TLS layer, against the small site that
// testing/tls_site.sh runs (the in-process test site is not built for Windows). The trusted
// roots are given as a CA file: only then does Wine check certificates at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/http_fetch.h"
#include "screen/message_text.h"

namespace vget {
namespace {

using ::testing::HasSubstr;

class FetchCaFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("VGET_TLS_SITE");
    if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "VGET_TLS_SITE is not set";
    dir_ = dir;
  }

  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  // Schannel compares DNS names only, so the site is addressed as "localhost".
  std::string url(const std::string& server) const {
    std::ifstream in(file(server + ".port"));
    std::string port;
    in >> port;
    return "https://localhost:" + port + "/x";
  }

  std::string fetch_failure(const std::string& address, const std::string& ca_file) const {
    FetchOptions options;
    options.ca_file = ca_file;
    try {
      http_get(address, options);
    } catch (const FetchError& e) {
      return message_text(e.said(), Language::english);
    }
    return "";
  }

  // The server's page, fetched with the test CA trusted.
  FetchResult fetch_trusted(const std::string& server) const {
    FetchOptions options;
    options.ca_file = file("ca.pem");
    return http_get(url(server), options);
  }

  std::string dir_;
};

TEST_F(FetchCaFile, TrustedCertificateForTheHostIsAccepted) {
  const FetchResult result = fetch_trusted("good");
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "hello over tls\n");
}

TEST_F(FetchCaFile, CertificateFromAnotherCaIsRefused) {
  const std::string failure = fetch_failure(url("good"), file("stranger.pem"));
  EXPECT_THAT(failure, HasSubstr("GET " + url("good") + " failed: "));
  EXPECT_THAT(failure, HasSubstr("CertGetCertificateChain trust error"));
}

TEST_F(FetchCaFile, CertificateForAnotherHostIsRefused) {
  const std::string failure = fetch_failure(url("misnamed"), file("ca.pem"));
  EXPECT_THAT(failure, HasSubstr("GET " + url("misnamed") + " failed: "));
  EXPECT_THAT(failure, HasSubstr("failed to match connection hostname (localhost)"));
}

// The certificate names a revocation list at an address nobody answers, as when a proxy or an
// antivirus inspecting TLS stands between: a check that cannot be made is no failure. Wine
// tries the list's address but takes its failure for "no check possible" and passes this with
// or without the best-effort option; Windows fails it without.
TEST_F(FetchCaFile, RevocationThatCannotBeCheckedIsNoFailure) {
  const FetchResult result = fetch_trusted("unchecked");
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "hello over tls\n");
}

}  // namespace
}  // namespace vget
