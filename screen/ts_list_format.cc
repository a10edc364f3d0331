#include "screen/ts_list_format.h"

#include "screen/console.h"

namespace vget {
namespace {

void append_quoted(std::string& out, const std::string& entry) {
  const bool has_single = entry.find('\'') != std::string::npos;
  const bool has_double = entry.find('"') != std::string::npos;
  const char quote = (has_single && !has_double) ? '"' : '\'';
  out.push_back(quote);
  for (std::size_t i = 0; i < entry.size(); ++i) {
    const char c = entry[i];
    const auto byte = static_cast<unsigned char>(c);
    const unsigned char next = i + 1 < entry.size() ? static_cast<unsigned char>(entry[i + 1]) : 0u;
    if (c == '\\' || c == quote) {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte == 0xc2 && next >= 0x80 && append_control_escape(out, next)) {
      ++i;  // U+0080..U+009F are control characters too, shown by code point
    } else if (byte >= 0x80 || !append_control_escape(out, byte)) {
      out.push_back(c);
    }
  }
  out.push_back(quote);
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
    if (i > 0) piece += ", ";
    append_quoted(piece, ts_list[i]);
    if (piece.size() >= kPieceBytes) {
      put(piece);
      piece.clear();
    }
  }
  piece += "]";
  put(piece);
}

}  // namespace vget
