#include "resolve/get_true_url.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/utf8.h"
#include "resolve/address_resolution.h"
#include "resolve/address_text.h"
#include "resolve/byte_size.h"
#include "resolve/playlist_lines.h"
#include "resolve/resolve_error.h"
#include "resolve/text_patterns.h"
#include "resolve/title_text.h"
#include "resolve/variant_choice.h"

namespace vget {
namespace {

// The body as text, whatever character set the response declares.
std::string fetch_text(const std::string& address, const FetchOptions& options) {
  FetchOptions limited = options;
  limited.max_body_bytes =
      std::min(options.max_body_bytes.value_or(kMaxTextDocumentBytes), kMaxTextDocumentBytes);
  limited.timeout_seconds =
      std::min(options.timeout_seconds.value_or(kDocumentTimeoutSeconds), kDocumentTimeoutSeconds);
  return require_utf8(http_get(address, limited).body, address);
}

// The first capture as a view into `text`, or nothing.
std::optional<std::string_view> first_view(TextPattern pattern, std::string_view text) {
  std::optional<std::string_view> found;
  for_each_capture(pattern, text, [&found](std::string_view capture) {
    found = capture;
    return false;
  });
  return found;
}

// A copy of what the job takes from a document; `too_long` is the failure for a longer one,
// which would otherwise be held beside its document.
std::string taken(std::string_view capture, const std::string& address, TextId too_long) {
  if (capture.size() > kMaxTakenBytes) {
    throw ResolveError(message(too_long, {outside(address), byte_size(kMaxTakenBytes)}));
  }
  return std::string(capture);
}

std::string joined(std::string_view head, std::string_view tail) {
  std::string text;
  text.reserve(head.size() + tail.size());
  return text.append(head).append(tail);
}

// A variant entry follows the master playlist's head, except one beginning with "/", which
// that joining can never make an address of: it is read against the master playlist's
// address by RFC 3986 (a path on its host, or "//" and another host).
std::string variant_address(const std::string& master_address, std::string_view url_head,
                            std::string_view entry) {
  if (entry.starts_with('/') && begins_with_scheme(master_address)) {
    return resolve_address(master_address, entry);
  }
  return joined(url_head, entry);
}

}  // namespace

ResolvedStream getTrueUrl(const std::string& page_url, const FetchOptions& options,
                          const std::function<void(const std::string&)>& on_master_address) {
  ResolvedStream stream;
  std::string master_address;
  {
    // Each document may be as large as the limit: one is let go before the next is fetched,
    // so only one is ever held.
    const std::string page = fetch_text(page_url, options);
    const std::optional<std::string_view> call = first_view(TextPattern::kPlayerCall, page);
    if (!call) throw ResolveError(message(TextId::no_player_call, {outside(page_url)}));
    const std::optional<std::string_view> raw_title = first_view(TextPattern::kTitle, page);
    if (!raw_title) throw ResolveError(message(TextId::no_title, {outside(page_url)}));
    master_address = taken(*call, page_url, TextId::player_call_address_too_long);
    stream.title = title_from_raw(taken(*raw_title, page_url, TextId::title_too_long));
  }

  if (on_master_address) on_master_address(master_address);
  const std::string url_head = through_last_slash(master_address);
  std::string chosen;
  {
    // Fetched exactly as captured: never resolved against the page address.
    std::string master = fetch_text(master_address, options);
    even_playlist_lines(master);
    // Only the first entry and the chosen one are kept (choose_variant's choice, made as the
    // entries are found): a master playlist can hold millions of tiny entries.
    std::optional<std::string_view> first, preferred;
    for_each_capture(TextPattern::kVariantEntry, master, [&](std::string_view entry) {
      if (!first) first = entry;
      if (is_preferred_variant(entry)) preferred = entry;
      return !preferred;
    });
    if (!first) {
      throw ResolveError(message(TextId::no_variant_entry, {outside(master_address)}));
    }
    // `url` names the first entry even when another one is chosen: segment addresses are built
    // from it.
    stream.url = variant_address(master_address, url_head,
                                 taken(*first, master_address, TextId::variant_entry_too_long));
    chosen = variant_address(
        master_address, url_head,
        taken(preferred.value_or(*first), master_address, TextId::variant_entry_too_long));
  }
  stream.content = fetch_text(chosen, options);
  stream.playlist_address = std::move(chosen);
  even_playlist_lines(stream.content);
  return stream;
}

}  // namespace vget
