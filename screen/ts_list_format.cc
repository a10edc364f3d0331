/*
 * Builds the list in a buffer that is handed on and emptied as it fills; the overload returning a
 * string runs the same code with a `put` that appends.
 */
#include "screen/ts_list_format.h"

#include "screen/network_text.h"

namespace vget {
namespace {

void append_quoted(std::string& out, const std::string& entry) {
  const bool has_single = entry.find('\'') != std::string::npos;
  const bool has_double = entry.find('"') != std::string::npos;
  const bool double_quoted = has_single && !has_double;
  out.push_back(double_quoted ? '"' : '\'');
  append_escaped(out, entry, double_quoted ? "\\\"" : "\\'");
  out.push_back(double_quoted ? '"' : '\'');
}

}  // namespace

std::string format_ts_list(const std::vector<std::string>& ts_list) {
  std::string out;
  format_ts_list(ts_list, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

void format_ts_list(const std::vector<std::string>& ts_list,
                    const std::function<void(std::string_view)>& put) {
  constexpr std::size_t kPieceBytes = 64 * 1024;
  std::string piece = "[";
  for (std::size_t i = 0; i < ts_list.size(); ++i) {
    // The separator goes before an entry, so a piece after the first can begin with it.
    if (i > 0) piece += ", ";
    append_quoted(piece, ts_list[i]);
    // Checked only after a whole entry, so a piece may pass the limit by part of its last one.
    if (piece.size() >= kPieceBytes) {
      put(piece);
      piece.clear();
    }
  }
  piece += "]";
  put(piece);
}

}  // namespace vget
