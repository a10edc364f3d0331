// The one-line printed form of the segment list. Input: the entries, separated by 0xFF bytes
// (a byte no UTF-8 text holds, so entries may hold anything a playlist can).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "fuzz/fuzz_support.h"
#include "screen/ts_list_format.h"

namespace vget::fuzz {
namespace {

bool is_control_byte(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the printed form back: "[" then entries quoted with ' or " and joined by ", ", then
// "]". Escapes: \\ \' \" \n \r \t, \xNN, where NN of 80..9F stands for the code point
// (bytes C2 NN), and \uNNNN for a character that turns text around (three bytes in UTF-8).
// Nothing when the text does not have that form. Read for entries of valid UTF-8 only, as every
// list the program prints is: a stray byte shows as \xNN too, and is not told apart.
std::optional<std::vector<std::string>> parse_list(std::string_view text) {
  std::vector<std::string> entries;
  std::size_t at = 0;
  if (!starts_at(text, at, "[")) return std::nullopt;
  ++at;
  if (starts_at(text, at, "]"))
    return at + 1 == text.size() ? std::optional(entries) : std::nullopt;
  while (true) {
    if (at >= text.size()) return std::nullopt;
    const char quote = text[at++];
    if (quote != '\'' && quote != '"') return std::nullopt;
    std::string entry;
    while (true) {
      if (at >= text.size()) return std::nullopt;
      const char c = text[at++];
      if (c == quote) break;
      if (c != '\\') {
        entry.push_back(c);
        continue;
      }
      if (at >= text.size()) return std::nullopt;
      const char escaped = text[at++];
      switch (escaped) {
        case '\\':
        case '\'':
        case '"':
          entry.push_back(escaped);
          break;
        case 'n':
          entry.push_back('\n');
          break;
        case 'r':
          entry.push_back('\r');
          break;
        case 't':
          entry.push_back('\t');
          break;
        case 'x': {
          if (at + 2 > text.size()) return std::nullopt;
          const int high = hex_value(text[at]);
          const int low = hex_value(text[at + 1]);
          if (high < 0 || low < 0) return std::nullopt;
          at += 2;
          const int value = high * 16 + low;
          if (value >= 0x80) entry.push_back('\xc2');
          entry.push_back(static_cast<char>(value));
          break;
        }
        case 'u': {
          if (at + 4 > text.size()) return std::nullopt;
          int value = 0;
          for (int k = 0; k < 4; ++k) {
            const int digit = hex_value(text[at + k]);
            if (digit < 0) return std::nullopt;
            value = value * 16 + digit;
          }
          at += 4;
          if (value < 0x800) return std::nullopt;
          entry.push_back(static_cast<char>(0xe0 | (value >> 12)));
          entry.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3f)));
          entry.push_back(static_cast<char>(0x80 | (value & 0x3f)));
          break;
        }
        default:
          return std::nullopt;
      }
    }
    entries.push_back(std::move(entry));
    if (starts_at(text, at, "]"))
      return at + 1 == text.size() ? std::optional(entries) : std::nullopt;
    if (!starts_at(text, at, ", ")) return std::nullopt;
    at += 2;
  }
}

}  // namespace
}  // namespace vget::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vget;
  using namespace vget::fuzz;
  std::vector<std::string> ts_list;
  // An empty input is the empty list; otherwise one entry per part, empty entries included.
  if (size > 0) {
    for (std::string_view part : split(as_text(data, size), '\xff')) ts_list.emplace_back(part);
  }
  const std::string printed = format_ts_list(ts_list);

  // One line: no raw control byte, C0, DEL or C1 (U+0080..U+009F, bytes C2 80..C2 9F).
  for (std::size_t i = 0; i < printed.size(); ++i) {
    const auto byte = static_cast<unsigned char>(printed[i]);
    FUZZ_CHECK(!is_control_byte(byte));
    if (byte == 0xc2 && i + 1 < printed.size()) {
      const auto next = static_cast<unsigned char>(printed[i + 1]);
      FUZZ_CHECK(next < 0x80 || next > 0x9f);
    }
  }
  FUZZ_CHECK(printed.front() == '[');
  FUZZ_CHECK(printed.back() == ']');
  if (ts_list.empty()) FUZZ_CHECK(printed == "[]");

  // Reads back to the same entries, for entries of valid UTF-8 (playlists are decoded strictly,
  // so the program never holds others).
  bool all_utf8 = true;
  for (const std::string& entry : ts_list) all_utf8 = all_utf8 && !find_invalid_utf8(entry);
  if (all_utf8) {
    const std::optional<std::vector<std::string>> read_back = parse_list(printed);
    FUZZ_CHECK(read_back.has_value());
    FUZZ_CHECK(*read_back == ts_list);
  }

  // Each entry in single quotes, or in double quotes when it holds a single quote and no
  // double quote: the quote after "[" or ", " says which was used. Walk the entries' openings.
  std::size_t at = 1;
  for (const std::string& entry : ts_list) {
    const bool wants_double =
        entry.find('\'') != std::string::npos && entry.find('"') == std::string::npos;
    FUZZ_CHECK(printed[at] == (wants_double ? '"' : '\''));
    // Skip this entry: find its unescaped closing quote.
    const char quote = printed[at++];
    while (printed[at] != quote) at += printed[at] == '\\' ? 2 : 1;
    at += 1;
    if (printed[at] == ',') at += 2;
  }
  return 0;
}
