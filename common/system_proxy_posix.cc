// The proxy settings of a POSIX system: the environment variables alone.
#include <cstdlib>

#include "common/system_proxy.h"

namespace vget {
namespace {

// An unset variable gives a null pointer, which std::string must not be built from, so unset and
// empty both come back as "".
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

struct AutomaticProxy {};

SystemProxy read_system_proxy() {
  SystemProxy proxy;
  ProxyVariables& v = proxy.settings.variables;
  // Names are case-sensitive here, so each spelling is read on its own.
  v.http_proxy = variable("http_proxy");
  v.https_proxy = variable("https_proxy");
  v.HTTPS_PROXY = variable("HTTPS_PROXY");
  v.all_proxy = variable("all_proxy");
  v.ALL_PROXY = variable("ALL_PROXY");
  v.no_proxy = variable("no_proxy");
  v.NO_PROXY = variable("NO_PROXY");
  return proxy;
}

// proxy_for does not get here with settings from read_system_proxy, which leaves `automatic` null.
AutomaticAnswer automatic_answer(const std::shared_ptr<const AutomaticProxy>&,
                                 const SystemProxyConfig&, const std::string&) {
  return {};
}

}  // namespace vget
