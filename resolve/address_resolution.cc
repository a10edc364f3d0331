/*
 * Turns a reference and a base into one address by cutting both into parts, choosing each part
 * from one or the other, and joining them again. parts_of yields views into the caller's text, so
 * nothing is copied until the path helpers or recomposed build a new string. Paths taken from the
 * reference pass through without_dot_segments, after merged when they are relative. No state is
 * kept between calls.
 */
#include "resolve/address_resolution.h"

#include <optional>

namespace vget {
namespace {

// The five parts of an address (RFC 3986, appendix B), as views into it.
struct AddressParts {
  // An absent part differs from an empty one: "a?" has an empty query and keeps its "?" when
  // recomposed, "a" has none.
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

AddressParts parts_of(std::string_view text) {
  AddressParts parts;
  // The fragment is cut first, then the query, so a "?" behind "#", or a "/" or ":" inside a
  // query, is not taken for a delimiter of an earlier part.
  if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    parts.fragment = text.substr(hash + 1);
    text = text.substr(0, hash);
  }
  if (const std::size_t mark = text.find('?'); mark != std::string_view::npos) {
    parts.query = text.substr(mark + 1);
    text = text.substr(0, mark);
  }
  if (begins_with_scheme(text)) {
    const std::size_t colon = text.find(':');
    parts.scheme = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  if (text.starts_with("//")) {
    const std::size_t end = std::min(text.find('/', 2), text.size());
    parts.authority = text.substr(2, end - 2);
    text.remove_prefix(end);
  }
  parts.path = text;
  return parts;
}

// Section 5.2.4: "." and ".." segments taken away, as a browser does before it asks.
std::string without_dot_segments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      // The "/" that ends "/../" stays as the start of the next segment. With output "/b/c" and
      // input "/../g", input becomes "/g" and output "/b"; an empty output stays empty, so extra
      // ".." cannot climb above the root.
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const std::size_t last = output.rfind('/');
      output.resize(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // Searching from 1 skips a leading "/", so this branch takes at least one character and the
      // loop ends.
      const std::size_t end = std::min(input.find('/', 1), input.size());
      output.append(input.substr(0, end));
      input.remove_prefix(end);
    }
  }
  return output;
}

// Section 5.2.3: a relative path written in a document at `base`.
std::string merged(const AddressParts& base, std::string_view path) {
  if (base.authority && base.path.empty()) return std::string("/").append(path);
  const std::size_t slash = base.path.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  return std::string(base.path.substr(0, slash + 1)).append(path);
}

std::string recomposed(const AddressParts& parts, std::string_view path) {
  std::string text;
  if (parts.scheme) text.append(*parts.scheme).append(":");
  if (parts.authority) text.append("//").append(*parts.authority);
  text.append(path);
  if (parts.query) text.append("?").append(*parts.query);
  if (parts.fragment) text.append("#").append(*parts.fragment);
  return text;
}

}  // namespace

bool begins_with_scheme(std::string_view text) {
  if (text.empty() || !is_letter(text.front())) return false;
  for (const char c : text.substr(1)) {
    if (c == ':') return true;
    if (!is_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// Section 5.2.2, the strict reading: a reference with a scheme is absolute, even the base's.
std::string resolve_address(std::string_view base, std::string_view reference) {
  const AddressParts ref = parts_of(reference);
  if (ref.scheme) return recomposed(ref, without_dot_segments(ref.path));
  const AddressParts from = parts_of(base);
  AddressParts target = ref;
  target.scheme = from.scheme;
  if (ref.authority) return recomposed(target, without_dot_segments(ref.path));
  target.authority = from.authority;
  // The base's path is kept as written here, and its query only when the reference has none; the
  // base's fragment is never carried over.
  if (ref.path.empty()) {
    if (!ref.query) target.query = from.query;
    return recomposed(target, from.path);
  }
  if (ref.path.front() == '/') return recomposed(target, without_dot_segments(ref.path));
  return recomposed(target, without_dot_segments(merged(from, ref.path)));
}

}  // namespace vget
