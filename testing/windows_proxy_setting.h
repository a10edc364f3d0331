// The current user's system proxy (Settings > Network > Proxy) of the Windows program under
// test, set in its registry for a while: under Wine, in the prefix its runner uses, through
// Windows' own `reg` tool run by that runner.
#pragma once

#include <string>

namespace vget::testing {

// The registry value that holds a manual proxy and its bypass list (REG_BINARY, as hex digits):
// a version, a change counter, the flags (direct, manual proxy), then the proxy, the bypass list
// and an empty setup-script address, each as a length and its bytes, then zeros.
std::string connection_settings_hex(const std::string& proxy, const std::string& bypass);

// Sets the manual proxy when made; removes the value again when it goes away (the prefix then
// reports automatic detection, as a fresh one does). Throws when `reg` fails.
class WindowsProxySetting {
 public:
  WindowsProxySetting(const std::string& proxy, const std::string& bypass);
  ~WindowsProxySetting();
  WindowsProxySetting(const WindowsProxySetting&) = delete;
  WindowsProxySetting& operator=(const WindowsProxySetting&) = delete;
};

}  // namespace vget::testing
