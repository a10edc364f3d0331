// The proxy settings of a Windows system: the environment variables, and the current user's
// system proxy as WinHTTP reports it (Settings > Network > Proxy), with its automatic
// configuration script or detection looked up per host.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <utility>

#include "common/once_per_key.h"
#include "common/system_proxy.h"
#include "common/value_within.h"

namespace vget {
namespace {

std::string utf8_from_wide(const wchar_t* text) {
  if (text == nullptr || text[0] == L'\0') return "";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the terminating zero
  return out;
}

std::wstring wide_from_utf8(const std::string& text) {
  if (text.empty()) return L"";
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 1) return L"";
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
  out.pop_back();
  return out;
}

// Names are case-insensitive here, so "http_proxy" also finds HTTP_PROXY, as libcurl does on
// this system.
std::string variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return "";
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 || length >= size) return "";
  value.resize(length);
  return utf8_from_wide(value.c_str());
}

// Takes a string WinHTTP allocated, and frees it.
std::string take(LPWSTR text) {
  std::string out = utf8_from_wide(text);
  if (text != nullptr) GlobalFree(text);
  return out;
}

}  // namespace

namespace {

// Automatic detection that found nothing is not tried again while the program runs: it can
// take seconds, and a network with no script seldom gains one between two jobs.
std::atomic<bool> detection_found_nothing{false};

// Each part of a lookup's download (name, connection, request, answer) may take this long, so
// that a script's server that does not answer holds a job up for seconds, not minutes.
constexpr int kLookupTimeoutMs = 5000;

// And the whole lookup, detection and script together, this long: Wine downloads the script on
// a session of its own, which the time-outs above do not reach, and Windows' auto-proxy service
// may not honour them either. A lookup not answered by then counts as no answer.
constexpr std::chrono::milliseconds kLookupLimit{15000};

}  // namespace

// A WinHTTP session used only for the lookups (it keeps the downloaded script between them),
// with the answers of this job.
struct AutomaticProxy {
  HINTERNET session = nullptr;
  // Set once detection or the script has failed: neither is tried again in this job (the
  // next job, reading the settings afresh, tries the script again).
  mutable std::atomic<bool> detection_failed{false};
  mutable std::atomic<bool> script_failed{false};
  mutable OncePerKey<AutomaticAnswer> answers;
  explicit AutomaticProxy(HINTERNET s) : session(s) {}
  ~AutomaticProxy() { WinHttpCloseHandle(session); }
  AutomaticProxy(const AutomaticProxy&) = delete;
  AutomaticProxy& operator=(const AutomaticProxy&) = delete;
};

SystemProxy read_system_proxy() {
  SystemProxy proxy;
  ProxyVariables& v = proxy.settings.variables;
  v.http_proxy = variable(L"http_proxy");
  v.https_proxy = variable(L"https_proxy");
  v.HTTPS_PROXY = v.https_proxy;
  v.all_proxy = variable(L"all_proxy");
  v.ALL_PROXY = v.all_proxy;
  v.no_proxy = variable(L"no_proxy");
  v.NO_PROXY = v.no_proxy;
  if (variables_name_a_proxy(v)) return proxy;

  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return proxy;
  SystemProxyConfig& system = proxy.settings.system;
  system.auto_detect = config.fAutoDetect != FALSE;
  system.auto_config_url = take(config.lpszAutoConfigUrl);
  system.proxy = take(config.lpszProxy);
  system.bypass = take(config.lpszProxyBypass);
  if (wants_automatic_lookup(proxy.settings)) {
    HINTERNET session = WinHttpOpen(L"vget", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (session != nullptr) {
      WinHttpSetTimeouts(session, kLookupTimeoutMs, kLookupTimeoutMs, kLookupTimeoutMs,
                         kLookupTimeoutMs);
      proxy.automatic = std::make_shared<const AutomaticProxy>(session);
    }
  }
  return proxy;
}

namespace {

// One WinHttpGetProxyForUrl with `options`: its answer, or nothing (and its error in `error`)
// when it failed.
std::optional<AutomaticAnswer> proxy_for_url(const AutomaticProxy& automatic,
                                             WINHTTP_AUTOPROXY_OPTIONS options,
                                             const std::string& url, DWORD& error) {
  options.fAutoLogonIfChallenged = TRUE;
  const std::wstring address = wide_from_utf8(url);
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(automatic.session, address.c_str(), &options, &info)) {
    error = GetLastError();
    return std::nullopt;
  }
  std::string list = take(info.lpszProxy);
  take(info.lpszProxyBypass);
  // A script's DIRECT comes as "no proxy".
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || list.empty()) {
    return AutomaticAnswer{AutomaticAnswer::Kind::direct, ""};
  }
  return AutomaticAnswer{AutomaticAnswer::Kind::proxies, std::move(list)};
}

// Detection first, then the configured script, as the system tries them.
AutomaticAnswer look_up(const AutomaticProxy& automatic, const SystemProxyConfig& config,
                        const std::string& url) {
  if (config.auto_detect && !detection_found_nothing && !automatic.detection_failed) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    DWORD error = 0;
    if (const auto answer = proxy_for_url(automatic, options, url, error)) return *answer;
    if (error == ERROR_WINHTTP_AUTODETECTION_FAILED) detection_found_nothing = true;
    automatic.detection_failed = true;
  }
  const std::wstring script = wide_from_utf8(config.auto_config_url);
  if (!script.empty() && !automatic.script_failed) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
    DWORD error = 0;
    if (const auto answer = proxy_for_url(automatic, options, url, error)) return *answer;
    automatic.script_failed = true;
  }
  return {};
}

}  // namespace

AutomaticAnswer automatic_answer(const std::shared_ptr<const AutomaticProxy>& automatic,
                                 const SystemProxyConfig& config, const std::string& url) {
  return automatic->answers.get(automatic_lookup_key(url), [&] {
    // The lookup owns copies of what it uses: it may outlive this job.
    const std::optional<AutomaticAnswer> answer = value_within<AutomaticAnswer>(
        kLookupLimit, [automatic, config, url] { return look_up(*automatic, config, url); });
    if (answer) return *answer;
    // Other hosts of this job do not wait for it again.
    automatic->detection_failed = true;
    automatic->script_failed = true;
    return AutomaticAnswer{};
  });
}

}  // namespace vget
