#include "resolve/get_true_url.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/utf8.h"
#include "resolve/address_text.h"
#include "resolve/resolve_error.h"
#include "resolve/text_patterns.h"
#include "resolve/title_text.h"
#include "resolve/variant_choice.h"
#include "screen/console.h"
#include "screen/network_text.h"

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

}  // namespace

ResolvedStream getTrueUrl(const std::string& page_url, const FetchOptions& options) {
  const std::string page = fetch_text(page_url, options);
  const std::optional<std::string> master_address = first_capture(TextPattern::kPlayerCall, page);
  if (!master_address) {
    throw ResolveError(shown(page_url) + ": no player call in the page");
  }
  const std::optional<std::string> raw_title = first_capture(TextPattern::kTitle, page);
  if (!raw_title) throw ResolveError(shown(page_url) + ": no title in the page");

  print_line(escaped(*master_address));
  const std::string url_head = through_last_slash(*master_address);
  // Fetched exactly as captured: never resolved against the page address.
  const std::string master = fetch_text(*master_address, options);
  const std::vector<std::string> entries = all_captures(TextPattern::kVariantEntry, master);

  ResolvedStream stream;
  stream.title = title_from_raw(*raw_title);
  if (entries.empty()) {
    throw ResolveError(shown(*master_address) + ": no variant entry in the master playlist");
  }
  // `url` names the first entry even when another one is chosen: segment addresses are built
  // from it.
  stream.url = url_head + entries.front();
  stream.content = fetch_text(url_head + choose_variant(entries), options);
  return stream;
}

}  // namespace vget
