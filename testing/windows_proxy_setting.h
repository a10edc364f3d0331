// The current user's system proxy (Settings > Network > Proxy) of the Windows program under
// test, set in its registry for a while: under Wine, in the prefix its runner uses, through
// Windows' own `reg` tool run by that runner. And a local server for a setup script.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace vget::testing {

// The registry value that holds the manual proxy, its bypass list and the setup script's address
// (REG_BINARY, as hex digits): a version, a change counter, the flags (direct, manual proxy if
// `proxy` is given, setup script if `script` is), then the three texts, each as a length and its
// bytes, then zeros.
std::string connection_settings_hex(const std::string& proxy, const std::string& bypass,
                                    const std::string& script = "");

// Sets the value when made; removes it again when it goes away (the prefix then reports
// automatic detection, as a fresh one does). Throws when `reg` fails.
class WindowsProxySetting {
 public:
  WindowsProxySetting(const std::string& proxy, const std::string& bypass,
                      const std::string& script = "");
  ~WindowsProxySetting();
  WindowsProxySetting(const WindowsProxySetting&) = delete;
  WindowsProxySetting& operator=(const WindowsProxySetting&) = delete;
};

// A setup script served over plain HTTP on 127.0.0.1: Wine's WinHTTP does not download one from
// the HTTPS test site.
class SetupScriptServer {
 public:
  explicit SetupScriptServer(std::string script);
  ~SetupScriptServer();
  SetupScriptServer(const SetupScriptServer&) = delete;
  SetupScriptServer& operator=(const SetupScriptServer&) = delete;

  std::string url() const;  // "http://127.0.0.1:PORT/proxy.pac"
  std::size_t request_count() const { return requests_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<std::size_t> requests_{0};
};

}  // namespace vget::testing
