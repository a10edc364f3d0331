// The segment file name taken from a segment address: the segment number's digits as they
// appear in the address, plus ".ts". The merge sorts by that number, so both ends agree on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vget {

// Looks only at the text after the last "/" (query string included). When it holds "p-", the
// name comes from "p-.{5}(\d+?\.ts)", otherwise from "p(\d+?\.ts)"; the first match wins and
// there is no fallback from one pattern to the other. Nothing when the chosen pattern fails.
std::optional<std::string> tsname_from_url(std::string_view url);

}  // namespace vget
