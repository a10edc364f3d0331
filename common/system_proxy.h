// The platform's proxy settings, read once per job: the proxy environment variables, and on
// Windows the current user's system proxy (with its automatic configuration, looked up per
// host). Which proxy an address takes is decided by choose_proxy (common/proxy_choice.h).
#pragma once

#include <memory>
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

// What the automatic configuration gives for `url`: looked up once per scheme, host and port
// in a job, whichever thread asks first.
AutomaticAnswer automatic_answer(const std::shared_ptr<const AutomaticProxy>& automatic,
                                 const SystemProxyConfig& config, const std::string& url);

// The proxy for one request to `url`.
ProxyChoice proxy_for(const SystemProxy& proxy, const std::string& url);

}  // namespace vget
