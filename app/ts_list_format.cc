/*
 * Builds the bracketed list in one string, quoting and escaping each entry byte by byte; an empty
 * list gives `[]`.
 */
#include "app/ts_list_format.h"

namespace vget {
namespace {

void append_hex_escape(std::string& out, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(kHex[(value >> 4) & 0xf]);
  out.push_back(kHex[value & 0xf]);
}

void append_quoted(std::string& out, const std::string& entry) {
  const bool has_single = entry.find('\'') != std::string::npos;
  const bool has_double = entry.find('"') != std::string::npos;
  // Double quotes spare an escape: it's becomes "it's", while an entry holding both kinds stays in
  // single quotes and has its single ones escaped.
  const char quote = (has_single && !has_double) ? '"' : '\'';
  out.push_back(quote);
  for (std::size_t i = 0; i < entry.size(); ++i) {
    const char c = entry[i];
    // Where char is signed, bytes from 0x80 up are negative and would pass the `< 0x20` test
    // below, breaking up UTF-8 text.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == quote) {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      append_hex_escape(out, byte);
    } else if (byte == 0xc2 && i + 1 < entry.size() &&
               static_cast<unsigned char>(entry[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(entry[i + 1]) <= 0x9f) {
      // U+0080..U+009F are control characters too; shown by code point like the others.
      append_hex_escape(out, static_cast<unsigned char>(entry[i + 1]));
      // Skips the second byte, already shown: c2 85 comes out as \x85, while c2 a0 lies past the
      // range and is copied unchanged.
      ++i;
    } else {
      out.push_back(c);
    }
  }
  out.push_back(quote);
}

}  // namespace

std::string format_ts_list(const std::vector<std::string>& ts_list) {
  std::string out = "[";
  for (std::size_t i = 0; i < ts_list.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted(out, ts_list[i]);
  }
  out += "]";
  return out;
}

}  // namespace vget
