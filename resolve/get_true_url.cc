#include "resolve/get_true_url.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/console.h"
#include "common/utf8.h"
#include "resolve/address_text.h"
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
  return require_utf8(http_get(address, limited).body, address);
}

}  // namespace

ResolvedStream getTrueUrl(const std::string& page_url, const FetchOptions& options) {
  ResolvedStream stream;
  std::string master_address;
  {
    // Each document may be as large as the limit: one is let go before the next is fetched,
    // so only one is ever held.
    const std::string page = fetch_text(page_url, options);
    std::optional<std::string> found = first_capture(TextPattern::kPlayerCall, page);
    if (!found) throw ResolveError(one_line(page_url) + ": no player call in the page");
    master_address = std::move(*found);
    const std::optional<std::string> raw_title = first_capture(TextPattern::kTitle, page);
    if (!raw_title) throw ResolveError(one_line(page_url) + ": no title in the page");
    stream.title = title_from_raw(*raw_title);
  }

  print_line(master_address);
  const std::string url_head = through_last_slash(master_address);
  std::string chosen;
  {
    // Fetched exactly as captured: never resolved against the page address.
    const std::string master = fetch_text(master_address, options);
    // Only the first entry and the chosen one are kept (choose_variant's choice, made as the
    // entries are found): a master playlist can hold millions of tiny entries.
    std::optional<std::string_view> first, preferred;
    for_each_capture(TextPattern::kVariantEntry, master, [&](std::string_view entry) {
      if (!first) first = entry;
      if (is_preferred_variant(entry)) preferred = entry;
      return !preferred;
    });
    if (!first) {
      throw ResolveError(one_line(master_address) + ": no variant entry in the master playlist");
    }
    // `url` names the first entry even when another one is chosen: segment addresses are built
    // from it.
    stream.url = url_head + std::string(*first);
    chosen = url_head + std::string(preferred.value_or(*first));
  }
  stream.content = fetch_text(chosen, options);
  return stream;
}

}  // namespace vget
