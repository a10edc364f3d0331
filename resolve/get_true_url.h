// From a watch page address to what a job needs: the title, the first variant's address and
// the chosen variant's media playlist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/http_fetch.h"
#include "common/resolved_stream.h"

namespace vget {

// Most bytes, after content decoding, of the page and of each playlist: a small compressed body
// can expand to far more than memory holds.
inline constexpr std::uint64_t kMaxTextDocumentBytes = kMaxBodyBytes;

// The longest wait without data for the page or a playlist: the connection's set-up, the wait
// for the answer, a gap in it. A server that accepts and never answers would otherwise hold
// the program (and a list of addresses behind it) for good; a minute is far more than any
// working server needs.
inline constexpr double kDocumentTimeoutSeconds = 60;

// Most bytes of what a job takes from a document: the master playlist's address, the title, a
// variant entry. Far beyond any real one; a document can hold one as long as itself.
inline constexpr std::size_t kMaxTakenBytes = std::size_t{1} << 20;

// Fetches the page, the master playlist and the chosen media playlist, in that order, each with
// `options` as given but for a time-out of at most kDocumentTimeoutSeconds (FetchError past it)
// and a body limit of kMaxTextDocumentBytes (FetchError past it, naming the address and the
// limit). Hands the master playlist address, as captured, to `on_master_address` just before
// fetching it: the line that shows it comes before that fetch's outcome, failed or not.
//
// Throws FetchError for a failed fetch, Utf8Error for a body that is not valid UTF-8, and
// ResolveError (resolve/resolve_error.h) for a page without the player call or the title, for
// a master playlist without variant entries, and for a master playlist address, title or
// variant entry longer than kMaxTakenBytes.
ResolvedStream getTrueUrl(const std::string& page_url, const FetchOptions& options,
                          const std::function<void(const std::string&)>& on_master_address);

}  // namespace vget
