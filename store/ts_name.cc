/*
 * Reduces a segment address to its digits plus ".ts", using one of two patterns, each compiled on
 * first use and shared by later calls.
 */
#include "store/ts_name.h"

#include <re2/re2.h>

namespace vget {
namespace {

const RE2& dashed_pattern() {
  static const RE2 pattern(R"(p-.{5}(\d+?\.ts))");
  return pattern;
}

const RE2& plain_pattern() {
  // In "hls-720p12.ts" digits must directly follow the p, so 720 is passed over and "12.ts"
  // captured.
  static const RE2 pattern(R"(p(\d+?\.ts))");
  return pattern;
}

}  // namespace

std::optional<std::string> tsname_from_url(std::string_view url) {
  const std::size_t slash = url.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
  const RE2& pattern =
      last.find("p-") != std::string_view::npos ? dashed_pattern() : plain_pattern();
  std::string name;
  if (!RE2::PartialMatch(last, pattern, &name)) return std::nullopt;
  return name;
}

}  // namespace vget
