#include "common/proxy_choice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/header_text.h"

namespace vget {
namespace {

std::string lowercase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

// The parts of an absolute address that the choice looks at.
struct Address {
  std::string scheme;  // lower case
  std::string host;    // without brackets around an IPv6 address
  bool ipv6 = false;
  std::string port;  // "" when not given
};

Address parse_address(std::string_view url) {
  Address a;
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return a;
  a.scheme = lowercase(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest = rest.substr(at + 1);
  }
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return a;
    a.host = std::string(rest.substr(1, close - 1));
    a.ipv6 = true;
    rest = rest.substr(close + 1);
    if (!rest.empty() && rest.front() == ':') a.port = std::string(rest.substr(1));
    return a;
  }
  const std::size_t port = rest.find(':');
  a.host = std::string(rest.substr(0, port));
  if (port != std::string_view::npos) a.port = std::string(rest.substr(port + 1));
  return a;
}

// Dotted-quad IPv4 as inet_pton reads it: four decimal parts, no leading zeros.
std::optional<std::uint32_t> parse_ipv4(std::string_view s) {
  std::uint32_t value = 0;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    const std::size_t start = i;
    unsigned part = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3) {
      part = part * 10 + static_cast<unsigned>(s[i] - '0');
      ++i;
    }
    if (i == start || part > 255 || (i - start > 1 && s[start] == '0')) return std::nullopt;
    value = (value << 8) | part;
    ++parts;
    if (parts < 4) {
      if (i >= s.size() || s[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != s.size()) return std::nullopt;
  return value;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

using Ipv6 = std::array<std::uint8_t, 16>;

// Textual IPv6 ("::1", "fe80::1:2", "::ffff:10.0.0.1") as 16 bytes.
std::optional<Ipv6> parse_ipv6(std::string_view s) {
  std::vector<std::uint16_t> head, tail;
  bool gap = false;
  std::vector<std::uint16_t>* groups = &head;
  std::size_t i = 0;
  if (s.substr(0, 2) == "::") {
    gap = true;
    groups = &tail;
    i = 2;
  }
  while (i < s.size()) {
    const std::size_t next = s.find(':', i);
    const std::string_view group = s.substr(i, next == std::string_view::npos ? s.npos : next - i);
    if (group.find('.') != std::string_view::npos) {
      const auto v4 = parse_ipv4(group);
      if (!v4 || next != std::string_view::npos) return std::nullopt;
      groups->push_back(static_cast<std::uint16_t>(*v4 >> 16));
      groups->push_back(static_cast<std::uint16_t>(*v4 & 0xffff));
      i = s.size();
      break;
    }
    if (group.empty() || group.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : group) {
      const int d = hex_digit(c);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(d);
    }
    groups->push_back(static_cast<std::uint16_t>(value));
    if (next == std::string_view::npos) {
      i = s.size();
    } else if (s.substr(next, 2) == "::") {
      if (gap) return std::nullopt;
      gap = true;
      groups = &tail;
      i = next + 2;
    } else {
      i = next + 1;
      if (i == s.size()) return std::nullopt;
    }
  }
  const std::size_t count = head.size() + tail.size();
  if ((gap && count > 7) || (!gap && count != 8)) return std::nullopt;
  Ipv6 bytes{};
  auto put = [&bytes](std::size_t index, std::uint16_t v) {
    bytes[2 * index] = static_cast<std::uint8_t>(v >> 8);
    bytes[2 * index + 1] = static_cast<std::uint8_t>(v & 0xff);
  };
  for (std::size_t k = 0; k < head.size(); ++k) put(k, head[k]);
  for (std::size_t k = 0; k < tail.size(); ++k) put(8 - tail.size() + k, tail[k]);
  return bytes;
}

// libcurl's comparison: no prefix length (or 0, or the full length) means an exact match.
bool ip_matches(const Address& host, std::string_view token) {
  unsigned bits = 0;
  if (const std::size_t slash = token.find('/'); slash != std::string_view::npos) {
    for (char c : token.substr(slash + 1)) {
      if (c < '0' || c > '9') break;
      bits = bits * 10 + static_cast<unsigned>(c - '0');
      if (bits > 1000) break;
    }
    token = token.substr(0, slash);
  }
  if (host.ipv6) {
    const auto a = parse_ipv6(host.host), b = parse_ipv6(token);
    if (!a || !b || bits > 128) return false;
    if (bits == 0) bits = 128;
    for (unsigned bit = 0; bit < bits; ++bit) {
      const unsigned mask = 0x80u >> (bit % 8);
      if (((*a)[bit / 8] & mask) != ((*b)[bit / 8] & mask)) return false;
    }
    return true;
  }
  const auto a = parse_ipv4(host.host), b = parse_ipv4(token);
  if (!a || !b || bits > 32) return false;
  if (bits == 0 || bits == 32) return *a == *b;
  const std::uint32_t mask = 0xffffffffu << (32 - bits);
  return ((*a ^ *b) & mask) == 0;
}

// libcurl's no-proxy matching (names separated by commas and blanks). The blanks are header
// text's (CR and LF too, where libcurl takes only space and tab): a list holding a line break
// is split there rather than read as one name no host has.
bool in_no_proxy(std::string_view list, const Address& host) {
  if (list.empty() || host.host.empty()) return false;
  if (list == "*") return true;
  const bool ip = host.ipv6 || parse_ipv4(host.host).has_value();
  std::string_view name = host.host;
  if (!ip && name.back() == '.') name.remove_suffix(1);
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (is_blank(list[i]) || list[i] == ',')) ++i;
    const std::size_t start = i;
    while (i < list.size() && !is_blank(list[i]) && list[i] != ',') ++i;
    std::string_view token = list.substr(start, i - start);
    if (token.empty()) continue;
    if (ip) {
      if (ip_matches(host, token)) return true;
      continue;
    }
    if (token.back() == '.') token.remove_suffix(1);
    if (!token.empty() && token.front() == '.') token.remove_prefix(1);
    if (token.size() == name.size() && equals_ignoring_case(token, name)) return true;
    if (token.size() < name.size() && name[name.size() - token.size() - 1] == '.' &&
        equals_ignoring_case(token, name.substr(name.size() - token.size()))) {
      return true;
    }
  }
  return false;
}

// Case-insensitive match of `text` against `pattern`, where "*" stands for any run.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && ascii_lower(pattern[p]) == ascii_lower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string_view> split_list(std::string_view list, std::string_view separators) {
  std::vector<std::string_view> items;
  std::size_t i = 0;
  while (i < list.size()) {
    const std::size_t end = std::min(list.find_first_of(separators, i), list.size());
    if (end > i) items.push_back(list.substr(i, end - i));
    i = end + 1;
  }
  return items;
}

// localhost, 127.0.0.0/8 and ::1.
bool is_loopback(const Address& address) {
  if (address.ipv6) {
    const auto bytes = parse_ipv6(address.host);
    return bytes && *bytes == Ipv6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  }
  if (const auto v4 = parse_ipv4(address.host)) return (*v4 >> 24) == 127;
  return equals_ignoring_case(address.host, "localhost");
}

// The system's bypass list: loopback hosts are in it unless it holds "<-loopback>", as on
// Windows; "<local>" stands for host names without a dot; other entries are host patterns with
// "*" wildcards, optionally with a scheme before and a port after them.
bool bypassed(std::string_view list, const Address& address) {
  const std::vector<std::string_view> entries = split_list(list, "; \t\r\n,");
  const bool loopback_proxied = std::any_of(
      entries.begin(), entries.end(),
      [](std::string_view entry) { return equals_ignoring_case(entry, "<-loopback>"); });
  if (!loopback_proxied && is_loopback(address)) return true;
  for (std::string_view entry : entries) {
    if (equals_ignoring_case(entry, "<-loopback>")) continue;
    if (equals_ignoring_case(entry, "<local>")) {
      if (!address.ipv6 && address.host.find('.') == std::string::npos) return true;
      continue;
    }
    if (const std::size_t scheme = entry.find("://"); scheme != std::string_view::npos) {
      if (!equals_ignoring_case(entry.substr(0, scheme), address.scheme)) continue;
      entry.remove_prefix(scheme + 3);
    }
    std::string_view port;
    if (!entry.empty() && entry.front() == '[') {
      const std::size_t close = entry.find(']');
      if (close == std::string_view::npos) continue;
      if (entry.size() > close + 1 && entry[close + 1] == ':') port = entry.substr(close + 2);
      entry = entry.substr(1, close - 1);
    } else if (const std::size_t colon = entry.rfind(':');
               colon != std::string_view::npos && entry.find(':') == colon) {
      port = entry.substr(colon + 1);
      entry = entry.substr(0, colon);
    }
    if (!port.empty() && port != "*") {
      const std::string default_port = address.scheme == "https" ? "443" : "80";
      if (port != (address.port.empty() ? default_port : address.port)) continue;
    }
    // ".example.com" is read as "*.example.com".
    std::string pattern(entry);
    if (!pattern.empty() && pattern.front() == '.') pattern.insert(pattern.begin(), '*');
    if (wildcard_match(pattern, address.host)) return true;
  }
  return false;
}

// A system proxy server ("host", "host:port", "scheme://host:port") as a libcurl proxy
// address; without a port it is 80, as the system takes it (libcurl would take 1080).
std::string system_proxy_address(std::string_view server, std::string_view default_scheme) {
  std::string scheme(default_scheme);
  if (const std::size_t s = server.find("://"); s != std::string_view::npos) {
    scheme = lowercase(server.substr(0, s));
    server.remove_prefix(s + 3);
  }
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  const std::size_t close = server.rfind(']');
  const std::size_t colon = server.rfind(':');
  const bool has_port =
      colon != std::string_view::npos &&
      (close == std::string_view::npos ? server.find(':') == colon : colon > close);
  std::string address = scheme + "://" + std::string(server);
  if (!has_port) address += scheme.rfind("socks", 0) == 0 ? ":1080" : ":80";
  return address;
}

// The server a WinHTTP proxy list gives for a scheme: "http=a:80;https=b:81;socks=c" per
// scheme (a scheme without an entry goes direct, or through the SOCKS entry), or servers that
// serve every scheme ("a:80;b:80": the first). "" = direct.
std::string server_for_scheme(std::string_view list, const std::string& scheme) {
  std::string_view any, socks;
  bool per_scheme = false;
  for (std::string_view entry : split_list(list, "; \t\r\n")) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (any.empty()) any = entry;
      continue;
    }
    per_scheme = true;
    const std::string_view name = entry.substr(0, equals);
    const std::string_view server = entry.substr(equals + 1);
    if (server.empty()) continue;
    if (equals_ignoring_case(name, scheme)) return system_proxy_address(server, "http");
    if (equals_ignoring_case(name, "socks") && socks.empty()) socks = server;
  }
  if (!per_scheme && !any.empty()) return system_proxy_address(any, "http");
  if (!socks.empty()) return system_proxy_address(socks, "socks4");
  return "";
}

// Where the password of a proxy address ("scheme://user:password@host:port") is, if any.
std::optional<std::pair<std::size_t, std::size_t>> password_span(std::string_view proxy) {
  const std::size_t scheme = proxy.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t at = proxy.rfind('@');
  if (at == std::string_view::npos || at < start) return std::nullopt;
  const std::size_t colon = proxy.find(':', start);
  if (colon == std::string_view::npos || colon > at || colon + 1 == at) return std::nullopt;
  return std::pair{colon + 1, at - colon - 1};
}

constexpr std::string_view kMask = "****";

}  // namespace

bool variables_name_a_proxy(const ProxyVariables& v) {
  return !v.http_proxy.empty() || !v.https_proxy.empty() || !v.HTTPS_PROXY.empty() ||
         !v.all_proxy.empty() || !v.ALL_PROXY.empty();
}

bool wants_automatic_lookup(const ProxySettings& settings) {
  return !variables_name_a_proxy(settings.variables) &&
         (settings.system.auto_detect || !settings.system.auto_config_url.empty());
}

ProxyChoice choose_proxy(const ProxySettings& settings, const std::string& url,
                         const AutomaticAnswer& automatic) {
  const Address address = parse_address(url);
  const ProxyVariables& v = settings.variables;
  if (variables_name_a_proxy(v)) {
    // libcurl's order: the scheme's own variable (lower case first; http_proxy only in lower
    // case), then all_proxy, then ALL_PROXY. An empty variable counts as unset.
    ProxyChoice choice;
    if (address.scheme == "http") {
      choice.proxy = v.http_proxy;
    } else if (address.scheme == "https") {
      choice.proxy = !v.https_proxy.empty() ? v.https_proxy : v.HTTPS_PROXY;
    }
    if (choice.proxy.empty()) choice.proxy = !v.all_proxy.empty() ? v.all_proxy : v.ALL_PROXY;
    choice.no_proxy = !v.no_proxy.empty() ? v.no_proxy : v.NO_PROXY;
    return choice;
  }
  // Only a lookup without an answer falls back on the manual proxy: DIRECT is an answer.
  switch (automatic.kind) {
    case AutomaticAnswer::Kind::proxies:
      return {server_for_scheme(automatic.proxies, address.scheme), ""};
    case AutomaticAnswer::Kind::direct:
      return {};
    case AutomaticAnswer::Kind::none:
      break;
  }
  const SystemProxyConfig& system = settings.system;
  if (system.proxy.empty() || bypassed(system.bypass, address)) return {};
  return {server_for_scheme(system.proxy, address.scheme), ""};
}

std::string automatic_lookup_key(const std::string& url) {
  const Address address = parse_address(url);
  std::string port = address.port;
  if (port.empty()) port = address.scheme == "https" ? "443" : "80";
  const std::string host = lowercase(address.host);
  return address.scheme + "://" + (address.ipv6 ? "[" + host + "]" : host) + ":" + port;
}

std::string proxy_in_use(const ProxyChoice& choice, const std::string& url) {
  if (choice.proxy.empty() || in_no_proxy(choice.no_proxy, parse_address(url))) return "";
  return choice.proxy;
}

std::string masked_proxy(std::string_view proxy) {
  std::string out(proxy);
  if (const auto span = password_span(proxy)) out.replace(span->first, span->second, kMask);
  return out;
}

std::string without_proxy_password(std::string text, std::string_view proxy) {
  const auto span = password_span(proxy);
  if (!span) return text;
  const std::string_view password = proxy.substr(span->first, span->second);
  for (std::size_t at = text.find(password); at != std::string::npos;
       at = text.find(password, at + kMask.size())) {
    text.replace(at, password.size(), kMask);
  }
  return text;
}

}  // namespace vget
