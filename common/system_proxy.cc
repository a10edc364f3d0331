/*
 * Asks for an automatic answer only when the handle is set and the settings want one; otherwise
 * choose_proxy gets a default answer.
 */
#include "common/system_proxy.h"

namespace vget {

ProxyChoice proxy_for(const SystemProxy& proxy, const std::string& url) {
  AutomaticAnswer automatic;
  if (proxy.automatic && wants_automatic_lookup(proxy.settings)) {
    automatic = automatic_answer(proxy.automatic, proxy.settings.system, url);
  }
  return choose_proxy(proxy.settings, url, automatic);
}

}  // namespace vget
