// Which proxy a request takes, from the platform's proxy settings given as plain text: the
// proxy environment variables (read with libcurl's rules), else the system's proxy
// configuration as WinHTTP reports it for the current user. No network, no platform calls.
#pragma once

#include <string>
#include <string_view>

namespace vget {

// The proxy environment variables, exactly as set ("" when unset). The upper-case HTTP_PROXY
// is not among them: libcurl never reads it, since a CGI program sees a request's "Proxy:"
// header under that name.
struct ProxyVariables {
  std::string http_proxy;
  std::string https_proxy;
  std::string HTTPS_PROXY;
  std::string all_proxy;
  std::string ALL_PROXY;
  std::string no_proxy;
  std::string NO_PROXY;
};

// The current user's system proxy configuration, as WinHTTP reports it (Windows only).
struct SystemProxyConfig {
  bool auto_detect = false;     // automatic detection (WPAD)
  std::string auto_config_url;  // automatic configuration script
  std::string proxy;            // "host:port", or per scheme "http=host:port;https=host:port"
  std::string bypass;           // "<local>;<-loopback>;*.example.com;10.*", ";" or blank separated
};

struct ProxySettings {
  ProxyVariables variables;
  SystemProxyConfig system;
};

// What one request is given: the proxy for its address, and the hosts that a connection (to
// this address or to one it is redirected to) reaches directly, as libcurl's no-proxy list.
struct ProxyChoice {
  std::string proxy;     // a libcurl proxy address ("socks5h://host:port", ...); "" = direct
  std::string no_proxy;  // comma-separated; "" = none
  bool operator==(const ProxyChoice&) const = default;
};

// What the system's automatic configuration (its setup script, or the one detection found)
// gave for an address.
struct AutomaticAnswer {
  enum class Kind {
    none,     // no answer: nothing configured or found, or the lookup failed
    direct,   // the script said DIRECT
    proxies,  // the script named proxies
  };
  Kind kind = Kind::none;
  std::string proxies;  // with Kind::proxies: a WinHTTP proxy list, "p1:8080;p2:8080"
  bool operator==(const AutomaticAnswer&) const = default;
};

// Whether the variables name a proxy; if so they alone decide, and the system's are unused.
bool variables_name_a_proxy(const ProxyVariables& variables);

// Whether the system configuration asks for a script or detection, and the variables name no
// proxy: then an automatic lookup per address is due.
bool wants_automatic_lookup(const ProxySettings& settings);

// The proxy for `url` (an absolute http or https address). `automatic` is what the system's
// automatic configuration gave for it: its proxies, or direct; with no answer the manual system
// proxy applies with its bypass list, else none. Loopback hosts (localhost, 127.0.0.0/8, ::1)
// bypass the manual proxy unless the list holds "<-loopback>"; a script's answer is taken as
// it is, since the script saw the host and the bypass list is not its.
ProxyChoice choose_proxy(const ProxySettings& settings, const std::string& url,
                         const AutomaticAnswer& automatic = {});

// What an automatic lookup's answer for `url` is kept under for the rest of the job: its
// scheme, host and port ("https://a.test:443"), so that the addresses of one host share one.
std::string automatic_lookup_key(const std::string& url);

// The proxy a connection to `url` goes through under `choice` ("" = direct), with libcurl's
// matching of the no-proxy list: "*" alone matches every host; otherwise each name matches
// itself and the hosts under it (a leading "." changes nothing), case-insensitively; IP
// addresses match exactly or by CIDR prefix ("10.0.0.0/8").
std::string proxy_in_use(const ProxyChoice& choice, const std::string& url);

// A proxy address fit to print: a password in it is replaced by "****".
std::string masked_proxy(std::string_view proxy);

// `text` with every occurrence of the proxy's password replaced by "****".
std::string without_proxy_password(std::string text, std::string_view proxy);

}  // namespace vget
