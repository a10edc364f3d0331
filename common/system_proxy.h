// The platform's proxy settings, read once per job: the proxy environment variables, and on
// Windows the current user's system proxy (with its automatic configuration, looked up per
// address). Which proxy an address takes is decided by choose_proxy (common/proxy_choice.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/proxy_choice.h"

namespace vget {

// The platform's handle for automatic proxy lookups (Windows only).
struct AutomaticProxy;

struct SystemProxy {
  ProxySettings settings;
  // Set when the settings ask for an automatic configuration and the platform can look it up.
  std::shared_ptr<const AutomaticProxy> automatic;
};

// The settings as they are now.
SystemProxy read_system_proxy();

// The proxy list the automatic configuration gives for `url` ("host:port;..."), or nothing
// when it gives none, says to go direct, or cannot be had.
std::optional<std::string> automatic_proxy_list(const AutomaticProxy& automatic,
                                                const SystemProxyConfig& config,
                                                const std::string& url);

// The proxy for one request to `url`.
ProxyChoice proxy_for(const SystemProxy& proxy, const std::string& url);

}  // namespace vget
