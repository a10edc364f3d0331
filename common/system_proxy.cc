#include "common/system_proxy.h"

namespace vget {

ProxyChoice proxy_for(const SystemProxy& proxy, const std::string& url) {
  std::optional<std::string> automatic;
  if (proxy.automatic && wants_automatic_lookup(proxy.settings)) {
    automatic = automatic_proxy_list(*proxy.automatic, proxy.settings.system, url);
  }
  return choose_proxy(proxy.settings, url, automatic);
}

}  // namespace vget
