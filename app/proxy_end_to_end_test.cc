// The real program binary through real local proxies (tinyproxy, microsocks), chosen by the
// proxy environment variables given to it, or for the Windows program by the system proxy set
// in its registry; nothing is inherited from this machine's settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "testing/local_proxy.h"
#include "testing/program_run.h"
#include "testing/test_site.h"
#include "testing/video_job.h"
#include "testing/video_pages.h"
#include "testing/windows_proxy_setting.h"

namespace vget::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

class ProxyEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    VGET_SKIP_UNLESS_PROGRAM_RUNS();
  }

  // A watch page at /v/watch with `count` segments; segment `via_localhost` (if any) is
  // listed with the address https://localhost:PORT/..., the rest relative to 127.0.0.1.
  void serve_video(int count, int via_localhost = -1) {
    bodies.clear();
    for (int i = 0; i < count; ++i) {
      bodies.push_back(ts_body(11 + static_cast<std::size_t>(i % 3), static_cast<unsigned>(i + 1)));
    }
    Video video = video_of("/v/", "Proxied", bodies);
    video.extinf = "#EXTINF:4.0,";
    if (via_localhost >= 0) {
      const std::string port = site.base_url().substr(site.base_url().rfind(':'));
      video.entries[static_cast<std::size_t>(via_localhost)] =
          "https://localhost" + port + "/v/" + segment_name(via_localhost);
    }
    vget::testing::serve_video(site, video);
  }

  // Runs one job for /v/watch with `environment`, then end of input.
  std::unique_ptr<Program> run(const Environment& environment) {
    ProgramOptions options;
    options.environment = environment;
    auto program = std::make_unique<Program>(VGET_BINARY, work.path, site.ca_file(), options);
    program->type(site.url("/v/watch") + "\n");
    program->end_input();
    program->wait(seconds(90));
    return program;
  }

  std::string output_file() { return read_file(fs::path(work.path) / "mp4" / "Proxied.mp4"); }

  std::string joined(const std::set<int>& skip = {}) {
    std::string s;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      if (skip.count(static_cast<int>(i)) == 0) s += bodies[i];
    }
    return s;
  }

  // Every request the job makes reached the site.
  void expect_every_request_seen(int count) {
    EXPECT_EQ(site.request_count("/v/watch"), 1u);
    EXPECT_EQ(site.request_count("/v/master.m3u8"), 1u);
    EXPECT_EQ(site.request_count("/v/hls-720p.m3u8"), 1u);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(site.request_count("/v/hls-720p" + std::to_string(i) + ".ts"), 1u) << i;
    }
  }

  // The site's connections: requests from the same client port came over the same one.
  std::size_t site_connections() {
    std::set<int> ports;
    for (const auto& request : site.requests()) ports.insert(request.remote_port);
    return ports.size();
  }

  std::string site_authority() { return site.base_url().substr(std::string("https://").size()); }

  static void expect_in_no_line(const std::string& text, const std::string& secret) {
    for (const auto& line : split_lines(text)) EXPECT_THAT(line, Not(HasSubstr(secret)));
  }

  TestSite site;
  TempDir work;
  std::vector<std::string> bodies;
};

TEST_F(ProxyEndToEnd, WholeJobThroughAnHttpProxyTunnelsEveryConnection) {
  HttpProxy proxy;
  serve_video(12);
  const auto program = run({{"https_proxy", "http://" + proxy.authority()}});
  ASSERT_EQ(program->wait(seconds(1)), 1) << program->err();
  EXPECT_EQ(output_file(), joined());
  expect_every_request_seen(12);
  // One CONNECT per connection the site saw, and nothing else asked of the proxy; the tunnels
  // are kept like direct connections (one for the main thread, one per worker at most).
  const auto requests = proxy.requests();
  EXPECT_GE(requests.size(), 1u);
  EXPECT_LE(requests.size(), 6u);
  EXPECT_EQ(proxy.connects_to(site_authority()), requests.size());
  EXPECT_EQ(site_connections(), requests.size());
}

TEST_F(ProxyEndToEnd, NoProxyNamingTheSiteGoesDirect) {
  HttpProxy proxy;
  serve_video(4);
  const auto program =
      run({{"https_proxy", "http://" + proxy.authority()}, {"no_proxy", "localhost,127.0.0.1"}});
  ASSERT_EQ(program->wait(seconds(1)), 1) << program->err();
  EXPECT_EQ(output_file(), joined());
  EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(ProxyEndToEnd, ARefusingProxyIsNamedInTheOneFailureLine) {
  serve_video(3);
  const std::string proxy = "127.0.0.1:" + std::to_string(refusing_port());
  const auto program = run({{"HTTPS_PROXY", proxy}});
  const int status = program->wait(seconds(1));
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1);
  const auto err = split_lines(program->err());
  ASSERT_EQ(err.size(), 1u) << program->err();
  EXPECT_THAT(err[0], AllOf(HasSubstr("GET " + site.url("/v/watch") + " failed: "),
                            HasSubstr("proxy " + proxy)));
  EXPECT_EQ(site.request_count("/v/watch"), 0u);
}

TEST_F(ProxyEndToEnd, ASegmentBehindARefusingProxyFailsTenAttemptsAndIsReportedMissing) {
  // The proxy refuses to tunnel to the site's port; only the segment addressed by name goes
  // through it.
  HttpProxyOptions refusing;
  refusing.connect_port_only = 1;
  HttpProxy proxy(refusing);
  serve_video(5, 2);
  const auto program =
      run({{"https_proxy", "http://" + proxy.authority()}, {"no_proxy", "127.0.0.1"}});
  ASSERT_EQ(program->wait(seconds(1)), 1) << program->err();
  const std::string port = site.base_url().substr(site.base_url().rfind(':') + 1);
  EXPECT_EQ(proxy.connects_to("localhost:" + port), 10u);
  EXPECT_EQ(proxy.requests().size(), 10u);
  EXPECT_EQ(site.request_count("/v/hls-720p2.ts"), 0u);
  EXPECT_EQ(output_file(), joined({2}));
  EXPECT_THAT(program->err(), HasSubstr("1 of 5 segments failed to download"));
  // The missing segment is named with the proxy that refused it.
  EXPECT_THAT(program->err(), HasSubstr("\nhttps://localhost:" + port +
                                        "/v/hls-720p2.ts: CONNECT tunnel failed, response 403 "
                                        "(through proxy http://" +
                                        proxy.authority() + ")\n"));
}

TEST_F(ProxyEndToEnd, WholeJobThroughASocks5ProxyWithRemoteNames) {
  // The proxy asks for a password, so the job can only have gone through it.
  SocksProxy proxy("viewer", "socks-pass-7");
  serve_video(6, 4);
  const auto program = run({{"all_proxy", "socks5h://viewer:socks-pass-7@" + proxy.authority()}});
  ASSERT_EQ(program->wait(seconds(1)), 1) << program->err();
  EXPECT_EQ(output_file(), joined());
  expect_every_request_seen(6);
  expect_in_no_line(program->out() + program->err(), "socks-pass-7");
}

TEST_F(ProxyEndToEnd, AProxyPasswordIsNeverPrinted) {
  HttpProxyOptions with_login;
  with_login.user = "viewer";
  with_login.password = "right-pass-5";
  HttpProxy http(with_login);
  SocksProxy socks("viewer", "right-pass-6");
  serve_video(3);

  const auto good = run({{"https_proxy", "http://viewer:right-pass-5@" + http.authority()}});
  ASSERT_EQ(good->wait(seconds(1)), 1) << good->err();
  EXPECT_EQ(output_file(), joined());
  EXPECT_GE(http.connects_to(site_authority()), 1u);
  expect_in_no_line(good->out() + good->err(), "right-pass-5");

  // Refused logins end the job with a line naming the proxy, its password masked.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"https_proxy", "http://viewer:wrong-pass-5@" + http.authority()},
      {"all_proxy", "socks5h://viewer:wrong-pass-6@" + socks.authority()},
  };
  for (const auto& [name, value] : refused) {
    SCOPED_TRACE(value);
    const auto bad = run({{name, value}});
    EXPECT_NE(bad->wait(seconds(1)), 0);
    const auto err = split_lines(bad->err());
    ASSERT_EQ(err.size(), 1u) << bad->err();
    const std::string masked = value.substr(0, value.find(':', value.find("//")) + 1) + "****@" +
                               value.substr(value.find('@') + 1);
    EXPECT_THAT(err[0], HasSubstr("proxy " + masked));
    const std::string password = value.substr(value.find(":wrong") + 1, 12);
    expect_in_no_line(bad->out() + bad->err(), password);
  }
}

TEST(WindowsProxySettingValue, HasTheLayoutWindowsReads) {
  EXPECT_EQ(connection_settings_hex("127.0.0.1:3128", "<local>"),
            "4600000000000000030000000e0000003132372e302e302e313a33313238070000003c6c6f63616c3e"
            "000000000000000000000000000000000000000000000000000000000000000000000000");
}

// The Windows program with no proxy variable takes the current user's system proxy. These
// tests run alone (app/CMakeLists.txt): while the setting is in the registry, every program run
// in the same Wine prefix reads it.
class WindowsSystemProxy : public ProxyEndToEnd {
 protected:
  void SetUp() override {
    ProxyEndToEnd::SetUp();
    if (IsSkipped()) return;
    if (!program_is_windows()) GTEST_SKIP() << "the system proxy is read on Windows only";
  }

  // Runs one job while the system proxy is `proxy` with the bypass list `bypass`, or the setup
  // script at `script`.
  std::unique_ptr<Program> run_with_system_proxy(const std::string& proxy,
                                                 const std::string& bypass,
                                                 const std::string& script = "") {
    const WindowsProxySetting setting(proxy, bypass, script);
    return run({});
  }

  // The job went through `proxy`, except for the segment addressed as localhost.
  void expect_tunnelled_except_localhost(const HttpProxy& proxy) {
    const auto requests = proxy.requests();
    EXPECT_GE(requests.size(), 1u);
    EXPECT_EQ(proxy.connects_to(site_authority()), requests.size());
    const std::string port = site.base_url().substr(site.base_url().rfind(':') + 1);
    EXPECT_EQ(proxy.connects_to("localhost:" + port), 0u);
  }
};

// The proxy as the system setting names it, "%s" standing for its address: for every scheme,
// or per scheme (the http entry leads nowhere: every request is https).
struct SettingForm {
  const char* name;
  const char* setting;
};

void PrintTo(const SettingForm& form, std::ostream* out) { *out << form.setting; }

class WindowsSystemProxyForms : public WindowsSystemProxy,
                                public ::testing::WithParamInterface<SettingForm> {};

INSTANTIATE_TEST_SUITE_P(Setting, WindowsSystemProxyForms,
                         ::testing::Values(SettingForm{"for_every_scheme", "%s"},
                                           SettingForm{"per_scheme", "http=127.0.0.1:1;https=%s"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_P(WindowsSystemProxyForms, WholeJobThroughTheSystemProxyExceptLocalNames) {
  HttpProxy proxy;
  // Segment 3 is addressed as localhost, a name without a dot: "<local>" sends it direct.
  // "<-loopback>" takes the site's 127.0.0.1 through the proxy, which would otherwise pass it by.
  serve_video(8, 3);
  std::string setting = GetParam().setting;
  setting.replace(setting.find("%s"), 2, proxy.authority());
  const auto program = run_with_system_proxy(setting, "<local>;<-loopback>");
  ASSERT_EQ(program->wait(seconds(1)), 1) << program->err();
  EXPECT_EQ(output_file(), joined());
  expect_every_request_seen(8);
  expect_tunnelled_except_localhost(proxy);
}

TEST_F(WindowsSystemProxy, ABypassListNamingTheSiteGoesDirect) {
  HttpProxy proxy;
  serve_video(4, 1);
  // With "<-loopback>" it is the entries naming the site that send it direct.
  const auto program = run_with_system_proxy(proxy.authority(), "<-loopback>;<local>;127.0.0.1");
  ASSERT_EQ(program->wait(seconds(1)), 1) << program->err();
  EXPECT_EQ(output_file(), joined());
  expect_every_request_seen(4);
  EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(WindowsSystemProxy, LoopbackAddressesPassTheManualProxyBy) {
  // The site is on 127.0.0.1, segment 1 addressed as localhost; the bypass list is empty.
  HttpProxy proxy;
  serve_video(4, 1);
  const auto program = run_with_system_proxy(proxy.authority(), "");
  ASSERT_EQ(program->wait(seconds(1)), 1) << program->err();
  EXPECT_EQ(output_file(), joined());
  expect_every_request_seen(4);
  EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(WindowsSystemProxy, ASetupScriptIsAskedForEachAddress) {
  HttpProxy proxy;
  serve_video(6, 2);
  const SetupScriptServer script(
      "function FindProxyForURL(url, host) {\n"
      "  if (host == \"localhost\") return \"DIRECT\";\n"
      "  return \"PROXY " +
      proxy.authority() + "\";\n}\n");
  const auto program = run_with_system_proxy("", "", script.url());
  ASSERT_EQ(program->wait(seconds(1)), 1) << program->err();
  EXPECT_EQ(output_file(), joined());
  expect_every_request_seen(6);
  EXPECT_GE(script.request_count(), 1u);
  expect_tunnelled_except_localhost(proxy);
}

TEST_F(WindowsSystemProxy, ASetupScriptsDirectWinsOverTheManualProxy) {
  serve_video(4, 1);
  const SetupScriptServer script("function FindProxyForURL(url, host) { return \"DIRECT\"; }\n");
  // The manual proxy refuses every connection, and "<-loopback>" keeps the site's loopback
  // addresses from passing it by: only the script's DIRECT lets the job through.
  const std::string refusing = "127.0.0.1:" + std::to_string(refusing_port());
  const auto program = run_with_system_proxy(refusing, "<-loopback>", script.url());
  ASSERT_EQ(program->wait(seconds(1)), 1) << program->err();
  EXPECT_EQ(output_file(), joined());
  expect_every_request_seen(4);
  EXPECT_GE(script.request_count(), 1u);
}

TEST_F(WindowsSystemProxy, ASetupScriptThatNeverComesHoldsTheJobUpForSecondsOnly) {
  serve_video(4, 1);
  // The script's server takes the connection and never answers. The lookup is given up after
  // 15 s; with no manual proxy, the job then goes direct.
  const SilentPort silent;
  const std::string script = "http://127.0.0.1:" + std::to_string(silent.port()) + "/proxy.pac";
  const auto started = std::chrono::steady_clock::now();
  const auto program = run_with_system_proxy("", "", script);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(program->wait(seconds(1)), 1) << program->err();
  EXPECT_EQ(output_file(), joined());
  expect_every_request_seen(4);
  // Generous: the point is that it does not wait for as long as the server keeps quiet.
  EXPECT_LT(took, seconds(60));
}

}  // namespace
}  // namespace vget::testing
