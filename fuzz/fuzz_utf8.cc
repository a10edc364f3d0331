// The strict UTF-8 check every fetched text goes through. Input: "<source>\n<bytes>" (no line
// feed: the source is empty and everything is bytes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.h"
#include "fuzz/fuzz_support.h"
#include "screen/message_text.h"
#include "screen/network_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vget;
  using namespace vget::fuzz;
  const std::string_view input = as_text(data, size);
  const std::size_t line_end = input.find('\n');
  const std::string_view source =
      line_end == std::string_view::npos ? std::string_view() : input.substr(0, line_end);
  const std::string_view bytes =
      line_end == std::string_view::npos ? input : input.substr(line_end + 1);

  // Same first bad offset as the slow decoder, on the bytes and on every prefix cut at that
  // offset (the prefix is then valid) and one byte further (invalid again, or cut short).
  const std::optional<std::size_t> found = find_invalid_utf8(bytes);
  const std::optional<std::size_t> expected = reference_first_invalid(bytes);
  FUZZ_CHECK(found == expected);
  if (found) {
    FUZZ_CHECK(*found < bytes.size());
    FUZZ_CHECK(!find_invalid_utf8(bytes.substr(0, *found)));
    FUZZ_CHECK(find_invalid_utf8(bytes.substr(*found)) == std::optional<std::size_t>(0));
  }
  // The check must not depend on where the text sits in memory (the ASCII fast path reads
  // eight bytes at a time): the same bytes one byte further on give the same answer.
  const std::string shifted = "\x01" + std::string(bytes);
  const std::optional<std::size_t> found_shifted = find_invalid_utf8(shifted);
  FUZZ_CHECK(found_shifted == (found ? std::optional<std::size_t>(*found + 1) : std::nullopt));

  try {
    const std::string kept = require_utf8(std::string(bytes), source);
    FUZZ_CHECK(!found);
    FUZZ_CHECK(kept == bytes);
  } catch (const Utf8Error& error) {
    FUZZ_CHECK(found.has_value());
    const std::string message = message_text(error.said(), Language::english);
    FUZZ_CHECK(message ==
               shown(source) + ": invalid UTF-8 at byte offset " + std::to_string(*found));
    // A diagnostic is one line, whatever the source address holds.
    FUZZ_CHECK(message.find('\n') == std::string::npos);
    FUZZ_CHECK(message.find('\r') == std::string::npos);
  }
  return 0;
}
