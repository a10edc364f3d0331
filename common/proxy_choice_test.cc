#include "common/proxy_choice.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace vget {
namespace {

// A test name from a case's description.
std::string test_name(const char* what) {
  std::string name;
  for (const char* p = what; *p; ++p) {
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

// --- The environment variables, with libcurl's precedence and case rules. ---

struct VariablesCase {
  const char* what;
  ProxyVariables variables;
  std::string url;
  std::string proxy;     // the choice's proxy
  std::string no_proxy;  // the choice's no-proxy list
};
void PrintTo(const VariablesCase& c, std::ostream* os) { *os << c.what; }

class ChoiceFromVariables : public ::testing::TestWithParam<VariablesCase> {};

TEST_P(ChoiceFromVariables, FollowsLibcurlsRules) {
  const VariablesCase& c = GetParam();
  ProxySettings settings;
  settings.variables = c.variables;
  // A system proxy is never consulted once a variable names a proxy.
  settings.system.proxy = "system.test:8080";
  const ProxyChoice choice = choose_proxy(settings, c.url);
  EXPECT_EQ(choice.proxy, c.proxy);
  EXPECT_EQ(choice.no_proxy, c.no_proxy);
}

ProxyVariables vars(std::vector<std::pair<std::string, std::string>> set) {
  ProxyVariables v;
  for (const auto& [name, value] : set) {
    if (name == "http_proxy") v.http_proxy = value;
    if (name == "https_proxy") v.https_proxy = value;
    if (name == "HTTPS_PROXY") v.HTTPS_PROXY = value;
    if (name == "all_proxy") v.all_proxy = value;
    if (name == "ALL_PROXY") v.ALL_PROXY = value;
    if (name == "no_proxy") v.no_proxy = value;
    if (name == "NO_PROXY") v.NO_PROXY = value;
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChoiceFromVariables,
    ::testing::Values(
        VariablesCase{"https_proxy for https", vars({{"https_proxy", "http://p:3128"}}),
                      "https://site.test/a", "http://p:3128", ""},
        VariablesCase{"HTTPS_PROXY for https", vars({{"HTTPS_PROXY", "p:1"}}),
                      "https://site.test/a", "p:1", ""},
        VariablesCase{"lower case wins", vars({{"https_proxy", "low:1"}, {"HTTPS_PROXY", "up:1"}}),
                      "https://site.test/", "low:1", ""},
        VariablesCase{"http_proxy is not for https", vars({{"http_proxy", "p:1"}}),
                      "https://site.test/", "", ""},
        VariablesCase{"http_proxy for http", vars({{"http_proxy", "p:1"}, {"https_proxy", "q:1"}}),
                      "http://site.test/", "p:1", ""},
        VariablesCase{"https_proxy is not for http", vars({{"https_proxy", "q:1"}}),
                      "http://site.test/", "", ""},
        VariablesCase{"scheme case is ignored", vars({{"https_proxy", "q:1"}}),
                      "HTTPS://site.test/", "q:1", ""},
        VariablesCase{"all_proxy when the scheme has none",
                      vars({{"http_proxy", "p:1"}, {"all_proxy", "socks5h://s:1080"}}),
                      "https://site.test/", "socks5h://s:1080", ""},
        VariablesCase{"the scheme's own before all_proxy",
                      vars({{"HTTPS_PROXY", "h:1"}, {"all_proxy", "a:1"}}), "https://site.test/",
                      "h:1", ""},
        VariablesCase{"all_proxy before ALL_PROXY",
                      vars({{"all_proxy", "a:1"}, {"ALL_PROXY", "b:1"}}), "http://site.test/",
                      "a:1", ""},
        VariablesCase{"ALL_PROXY alone", vars({{"ALL_PROXY", "b:1"}}), "http://site.test/", "b:1",
                      ""},
        VariablesCase{"an empty variable counts as unset",
                      vars({{"https_proxy", ""}, {"HTTPS_PROXY", "up:1"}}), "https://site.test/",
                      "up:1", ""},
        VariablesCase{
            "no_proxy before NO_PROXY",
            vars({{"https_proxy", "p:1"}, {"no_proxy", "a.test"}, {"NO_PROXY", "b.test"}}),
            "https://site.test/", "p:1", "a.test"},
        VariablesCase{"NO_PROXY alone", vars({{"https_proxy", "p:1"}, {"NO_PROXY", "b.test"}}),
                      "https://site.test/", "p:1", "b.test"},
        VariablesCase{"user and password kept for libcurl",
                      vars({{"https_proxy", "http://u:s3cret@p:1"}}), "https://site.test/",
                      "http://u:s3cret@p:1", ""}),
    [](const auto& test) { return test_name(test.param.what); });

// --- libcurl's no-proxy matching, for naming the proxy a connection really took. ---

struct NoProxyCase {
  std::string no_proxy;
  std::string url;
  bool direct;
};
void PrintTo(const NoProxyCase& c, std::ostream* os) { *os << c.no_proxy << " for " << c.url; }

class NoProxyMatching : public ::testing::TestWithParam<NoProxyCase> {};

TEST_P(NoProxyMatching, AsLibcurlMatchesIt) {
  const NoProxyCase& c = GetParam();
  const ProxyChoice choice{"http://p:1", c.no_proxy};
  EXPECT_EQ(proxy_in_use(choice, c.url), c.direct ? "" : "http://p:1")
      << c.no_proxy << " / " << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoProxyMatching,
    ::testing::Values(NoProxyCase{"", "https://a.test/", false},
                      NoProxyCase{"*", "https://a.test/", true},
                      NoProxyCase{"*.test", "https://a.test/", false},  // "*" only alone
                      NoProxyCase{"a.test", "https://a.test:8443/x", true},
                      NoProxyCase{"A.TEST", "https://a.test/", true},
                      NoProxyCase{"a.test", "https://www.a.test/", true},
                      NoProxyCase{".a.test", "https://www.a.test/", true},
                      NoProxyCase{".a.test", "https://a.test/", true},
                      NoProxyCase{"a.test", "https://nona.test/", false},
                      NoProxyCase{"a.test", "https://a.test.org/", false},
                      NoProxyCase{"a.test.", "https://a.test./", true},
                      NoProxyCase{"x.test, a.test", "https://a.test/", true},
                      NoProxyCase{"x.test a.test", "https://a.test/", true},
                      NoProxyCase{"x.test,,a.test", "https://a.test/", true},
                      NoProxyCase{"127.0.0.1", "https://127.0.0.1:8443/", true},
                      NoProxyCase{"127.0.0.1", "https://127.0.0.2/", false},
                      NoProxyCase{"0.0.1", "https://127.0.0.1/", false},  // no tail match for IPs
                      NoProxyCase{"localhost", "https://127.0.0.1/", false},
                      NoProxyCase{"10.0.0.0/8", "https://10.20.30.40/", true},
                      NoProxyCase{"10.0.0.0/8", "https://11.0.0.1/", false},
                      NoProxyCase{"192.168.1.0/24", "https://192.168.1.77/", true},
                      NoProxyCase{"::1", "https://[::1]:8443/", true},
                      NoProxyCase{"fd00::/8", "https://[fd12:3456::1]/", true},
                      NoProxyCase{"fd00::/8", "https://[fe80::1]/", false},
                      NoProxyCase{"localhost", "https://user@localhost/", true}));

// --- The system's proxy (Windows), when no variable names a proxy. ---

struct SystemCase {
  const char* what;
  SystemProxyConfig system;
  std::string url;
  std::string proxy;  // "" = direct
};
void PrintTo(const SystemCase& c, std::ostream* os) { *os << c.what; }

class ChoiceFromSystem : public ::testing::TestWithParam<SystemCase> {};

TEST_P(ChoiceFromSystem, ManualProxyAndBypassList) {
  const SystemCase& c = GetParam();
  ProxySettings settings;
  settings.system = c.system;
  settings.variables.no_proxy = "*";  // a no-proxy list alone does not turn the system's off
  const ProxyChoice choice = choose_proxy(settings, c.url);
  EXPECT_EQ(choice.proxy, c.proxy);
  EXPECT_EQ(choice.no_proxy, "");
}

SystemProxyConfig manual(std::string proxy, std::string bypass = "") {
  SystemProxyConfig config;
  config.proxy = std::move(proxy);
  config.bypass = std::move(bypass);
  return config;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChoiceFromSystem,
    ::testing::Values(
        SystemCase{"none", manual(""), "https://a.test/", ""},
        SystemCase{"one for all", manual("proxy.corp:8080"), "https://a.test/",
                   "http://proxy.corp:8080"},
        SystemCase{"one for http too", manual("proxy.corp:8080"), "http://a.test/",
                   "http://proxy.corp:8080"},
        SystemCase{"port 80 when none", manual("proxy.corp"), "https://a.test/",
                   "http://proxy.corp:80"},
        SystemCase{"first of several", manual("p1:1;p2:2"), "https://a.test/", "http://p1:1"},
        SystemCase{"per scheme https", manual("http=h:1;https=s:2"), "https://a.test/",
                   "http://s:2"},
        SystemCase{"per scheme http", manual("http=h:1;https=s:2"), "http://a.test/", "http://h:1"},
        SystemCase{"per scheme, blank separated", manual("http=h:1 https=s:2"), "https://a.test/",
                   "http://s:2"},
        SystemCase{"per scheme, none for https", manual("http=h:1;ftp=f:3"), "https://a.test/", ""},
        SystemCase{"per scheme, socks for the rest", manual("http=h:1;socks=k:1081"),
                   "https://a.test/", "socks4://k:1081"},
        SystemCase{"scheme case ignored", manual("HTTPS=s:2"), "https://a.test/", "http://s:2"},
        SystemCase{"server given with its scheme", manual("https=http://s:2"), "https://a.test/",
                   "http://s:2"},
        SystemCase{"IPv6 server", manual("[fd00::1]:3128"), "https://a.test/",
                   "http://[fd00::1]:3128"},
        SystemCase{"<local> bypasses a name without a dot", manual("p:1", "<local>"),
                   "https://intranet/", ""},
        SystemCase{"<local> keeps a dotted name", manual("p:1", "<local>"), "https://a.test/",
                   "http://p:1"},
        SystemCase{"<local> keeps an IP address", manual("p:1", "<local>"), "https://10.1.2.3/",
                   "http://p:1"},
        SystemCase{"wildcard domain", manual("p:1", "*.corp.test"), "https://w.corp.test/", ""},
        SystemCase{"wildcard domain, not the bare one", manual("p:1", "*.corp.test"),
                   "https://corp.test/", "http://p:1"},
        SystemCase{"leading dot as wildcard", manual("p:1", ".corp.test"), "https://w.corp.test/",
                   ""},
        SystemCase{"wildcard address", manual("p:1", "10.*"), "https://10.1.2.3/", ""},
        SystemCase{"wildcard address, another network", manual("p:1", "10.*"), "https://110.1.2.3/",
                   "http://p:1"},
        SystemCase{"exact host, any case", manual("p:1", "A.Test"), "https://a.test/x", ""},
        SystemCase{"wildcard inside", manual("p:1", "*video*"), "https://cdn.video.test/", ""},
        SystemCase{"list with several", manual("p:1", "x.test; <local> ;*.a.test"),
                   "https://www.a.test/", ""},
        SystemCase{"no match in the list", manual("p:1", "x.test;*.b.test"), "https://a.test/",
                   "http://p:1"},
        SystemCase{"entry with a scheme", manual("p:1", "https://a.test"), "https://a.test/", ""},
        SystemCase{"entry with another scheme", manual("p:1", "http://a.test"), "https://a.test/",
                   "http://p:1"},
        SystemCase{"entry with the default port", manual("p:1", "a.test:443"), "https://a.test/",
                   ""},
        SystemCase{"entry with another port", manual("p:1", "a.test:8443"), "https://a.test/",
                   "http://p:1"},
        // Loopback hosts go direct, as on Windows, unless the list holds "<-loopback>".
        SystemCase{"localhost direct", manual("p:1"), "https://localhost:8443/", ""},
        SystemCase{"localhost in any case", manual("p:1"), "https://LocalHost/", ""},
        SystemCase{"127.0.0.1 direct", manual("p:1"), "https://127.0.0.1:8443/", ""},
        SystemCase{"all of 127.0.0.0/8", manual("p:1"), "http://127.200.3.4/", ""},
        SystemCase{"IPv6 loopback direct", manual("p:1"), "https://[::1]:8443/", ""},
        SystemCase{"IPv6 loopback written long", manual("p:1"), "https://[0:0:0:0:0:0:0:1]/", ""},
        SystemCase{"not loopback: 128.0.0.1", manual("p:1"), "https://128.0.0.1/", "http://p:1"},
        SystemCase{"not loopback: 10.127.0.1", manual("p:1"), "https://10.127.0.1/", "http://p:1"},
        SystemCase{"not loopback: ::2", manual("p:1"), "https://[::2]/", "http://p:1"},
        SystemCase{"not loopback: a dotted localhost", manual("p:1"), "https://localhost.test/",
                   "http://p:1"},
        SystemCase{"<-loopback> proxies localhost", manual("p:1", "<-loopback>"),
                   "https://localhost/", "http://p:1"},
        SystemCase{"<-loopback> proxies 127.0.0.1", manual("p:1", "x.test;<-loopback>"),
                   "https://127.0.0.1:8443/", "http://p:1"},
        SystemCase{"<-loopback> proxies ::1", manual("p:1", "<-loopback>"), "https://[::1]/",
                   "http://p:1"},
        SystemCase{"<-loopback> in any case", manual("p:1", "<-LoopBack>"), "https://127.0.0.1/",
                   "http://p:1"},
        SystemCase{"<-loopback> leaves other entries", manual("p:1", "<-loopback>;127.0.0.1"),
                   "https://127.0.0.1/", ""},
        SystemCase{"<-loopback> leaves <local>", manual("p:1", "<-loopback> <local>"),
                   "https://localhost/", ""}),
    [](const auto& test) { return test_name(test.param.what); });

TEST(ChoiceFromSystem, AutomaticResultWinsOverTheManualProxy) {
  ProxySettings settings;
  settings.system = manual("manual:1", "a.test");
  settings.system.auto_config_url = "http://wpad.corp.test/proxy.pac";
  EXPECT_TRUE(wants_automatic_lookup(settings));
  const AutomaticAnswer answer{AutomaticAnswer::Kind::proxies, "auto:3128; other:3128"};
  EXPECT_EQ(choose_proxy(settings, "https://a.test/", answer).proxy, "http://auto:3128");
  // No answer from the script: the manual proxy, if any, else direct.
  EXPECT_EQ(choose_proxy(settings, "https://b.test/").proxy, "http://manual:1");
  settings.system.proxy.clear();
  EXPECT_EQ(choose_proxy(settings, "https://b.test/").proxy, "");
}

// --- The automatic configuration's answer (a setup script, or one detection found). ---

struct AutomaticCase {
  const char* what;
  SystemProxyConfig system;  // the manual part; a script is always configured
  AutomaticAnswer answer;
  std::string url;
  std::string proxy;  // "" = direct
};
void PrintTo(const AutomaticCase& c, std::ostream* os) { *os << c.what; }

class ChoiceFromAutomaticAnswer : public ::testing::TestWithParam<AutomaticCase> {};

TEST_P(ChoiceFromAutomaticAnswer, OnlyNoAnswerFallsBackOnTheManualProxy) {
  const AutomaticCase& c = GetParam();
  ProxySettings settings;
  settings.system = c.system;
  settings.system.auto_config_url = "http://wpad.corp.test/proxy.pac";
  const ProxyChoice choice = choose_proxy(settings, c.url, c.answer);
  EXPECT_EQ(choice.proxy, c.proxy);
  EXPECT_EQ(choice.no_proxy, "");
}

AutomaticAnswer no_answer() { return {}; }
AutomaticAnswer direct() { return {AutomaticAnswer::Kind::direct, ""}; }
AutomaticAnswer proxies(std::string list) {
  return {AutomaticAnswer::Kind::proxies, std::move(list)};
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChoiceFromAutomaticAnswer,
    ::testing::Values(
        AutomaticCase{"DIRECT despite a manual proxy", manual("manual:1"), direct(),
                      "https://a.test/", ""},
        AutomaticCase{"DIRECT with no manual proxy", manual(""), direct(), "https://a.test/", ""},
        AutomaticCase{"no answer: the manual proxy", manual("manual:1"), no_answer(),
                      "https://a.test/", "http://manual:1"},
        AutomaticCase{"no answer: the manual bypass list", manual("manual:1", "a.test"),
                      no_answer(), "https://a.test/", ""},
        AutomaticCase{"no answer: loopback bypasses the manual proxy", manual("manual:1"),
                      no_answer(), "https://127.0.0.1:8443/", ""},
        AutomaticCase{"no answer: <-loopback> keeps the manual proxy",
                      manual("manual:1", "<-loopback>"), no_answer(), "https://127.0.0.1:8443/",
                      "http://manual:1"},
        AutomaticCase{"no answer and no manual proxy", manual(""), no_answer(), "https://a.test/",
                      ""},
        AutomaticCase{"proxies: the first", manual("manual:1"), proxies("auto:3128;b:1"),
                      "https://a.test/", "http://auto:3128"},
        AutomaticCase{"proxies per scheme", manual(""), proxies("http=h:1;https=s:2"),
                      "https://a.test/", "http://s:2"},
        AutomaticCase{"proxies win over the manual bypass list", manual("manual:1", "a.test"),
                      proxies("auto:3128"), "https://a.test/", "http://auto:3128"},
        // The script saw the host: its answer for a loopback host is kept.
        AutomaticCase{"proxies for a loopback host", manual("manual:1"), proxies("auto:3128"),
                      "https://127.0.0.1:8443/", "http://auto:3128"}),
    [](const auto& test) { return test_name(test.param.what); });

TEST(AutomaticLookupKey, IsSchemeHostAndPort) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://a.test/v/1.ts?t=1", "https://a.test:443"},
      {"https://a.test:443/v/2.ts", "https://a.test:443"},
      {"http://a.test/", "http://a.test:80"},
      {"https://a.test:8443", "https://a.test:8443"},
      {"HTTPS://A.Test/x", "https://a.test:443"},
      {"https://user:pw@a.test/x", "https://a.test:443"},
      {"https://[::1]:8443/x", "https://[::1]:8443"},
      {"https://127.0.0.1/", "https://127.0.0.1:443"},
  };
  for (const auto& [url, key] : cases) EXPECT_EQ(automatic_lookup_key(url), key) << url;
}

TEST(ChoiceFromSystem, VariablesNamingAProxyTurnTheSystemsOff) {
  ProxySettings settings;
  settings.system.auto_detect = true;
  settings.system.proxy = "manual:1";
  settings.variables.ALL_PROXY = "socks5h://127.0.0.1:1080";
  EXPECT_FALSE(wants_automatic_lookup(settings));
  EXPECT_EQ(choose_proxy(settings, "https://a.test/").proxy, "socks5h://127.0.0.1:1080");
}

// --- Printing a proxy never shows its password. ---

TEST(ProxyPassword, IsMaskedInTheAddressAndInAnyText) {
  struct Case {
    std::string proxy, masked;
  };
  const std::vector<Case> cases = {
      {"http://user:pa55word@127.0.0.1:3128", "http://user:****@127.0.0.1:3128"},
      {"user:pa55word@p:1", "user:****@p:1"},
      {"socks5h://u:p%40ss@s:1080", "socks5h://u:****@s:1080"},
      {"http://u:p@ss@p:1", "http://u:****@p:1"},
      {"http://user@p:1", "http://user@p:1"},
      {"http://p:3128", "http://p:3128"},
      {"p:3128", "p:3128"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(masked_proxy(c.proxy), c.masked);
    const std::string text = "Unsupported proxy syntax in '" + c.proxy + "'";
    EXPECT_EQ(without_proxy_password(text, c.proxy),
              "Unsupported proxy syntax in '" + c.masked + "'");
  }
}

}  // namespace
}  // namespace vget
