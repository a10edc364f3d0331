#include "resolve/stream_keys.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "resolve/address_resolution.h"
#include "resolve/address_text.h"
#include "resolve/attribute_list.h"
#include "resolve/byte_size.h"
#include "resolve/segment_list.h"
#include "resolve/text_patterns.h"

namespace vget {
namespace {

constexpr std::string_view kKeyTag = "#EXT-X-KEY";
constexpr std::string_view kMapTag = "#EXT-X-MAP";
constexpr std::string_view kByteRangeTag = "#EXT-X-BYTERANGE";
constexpr std::string_view kMediaSequenceTag = "#EXT-X-MEDIA-SEQUENCE";

// The attribute list of `line` when it is the tag `tag` ("TAG:list", or "TAG" alone), else
// nothing: "#EXT-X-KEYS:" is another tag.
std::optional<std::string_view> tag_list(std::string_view line, std::string_view tag) {
  if (!line.starts_with(tag)) return std::nullopt;
  line.remove_prefix(tag.size());
  if (line.empty()) return line;
  if (line.front() != ':') return std::nullopt;
  return line.substr(1);
}

// "0x" or "0X" and 1 to 32 hexadecimal digits in either case: a number, as players read it,
// so fewer digits stand for the low bytes and the block is padded with zeros on the left.
std::optional<AesBlock> iv_from_hex(std::string_view text) {
  if (text.size() < 3 || text.size() > 34 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  const std::string_view digits = text.substr(2);
  AesBlock iv{};
  // The last digit is the low half of the last byte; each digit before it one half further up.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int value = nibble(digits[digits.size() - 1 - i]);
    if (value < 0) return std::nullopt;
    iv[iv.size() - 1 - i / 2] |= static_cast<unsigned char>(i % 2 == 0 ? value : value << 4);
  }
  return iv;
}

// A decimal-integer of HLS: digits only, at most 2^64 - 1.
std::optional<std::uint64_t> decimal_integer(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

[[noreturn]] void refuse(TextId why, std::vector<MessagePart> parts = {}) {
  throw UnsupportedStream(message(why, std::move(parts)));
}

[[noreturn]] void malformed_key(TextId why) {
  refuse(TextId::key_tag_malformed, {inner(message(why))});
}

[[noreturn]] void malformed_map(TextId why) {
  refuse(TextId::map_tag_malformed, {inner(message(why))});
}

// A key tag as the lines above a segment leave it: clear, or AES-128 with its URI (a view
// into the playlist, not yet an address) and its IV if it gives one.
struct KeyInForce {
  bool encrypted = false;
  std::string_view uri;
  std::optional<AesBlock> iv;
};

// Of each name, the first occurrence counts: a later duplicate is passed over.
KeyInForce read_key_tag(std::string_view list) {
  std::optional<AttributeValue> method, uri, iv, key_format;
  const bool readable = read_attribute_list(list, [&](std::string_view name, AttributeValue value) {
    if (name == "METHOD" && !method) method = value;
    if (name == "URI" && !uri) uri = value;
    if (name == "IV" && !iv) iv = value;
    if (name == "KEYFORMAT" && !key_format) key_format = value;
  });
  if (!readable) malformed_key(TextId::attribute_list_unreadable);
  if (!method) malformed_key(TextId::no_method);
  if (method->quoted) malformed_key(TextId::method_quoted);
  if (method->text == "NONE") return {};
  if (method->text != "AES-128") refuse(TextId::protection_unsupported, {outside(method->text)});
  if (key_format && key_format->text != "identity") {
    refuse(TextId::key_format_unsupported, {outside(key_format->text)});
  }
  if (!uri || uri->text.empty()) malformed_key(TextId::aes_without_uri);
  if (!uri->quoted) malformed_key(TextId::uri_not_quoted);
  KeyInForce key{true, uri->text, std::nullopt};
  if (iv) {
    key.iv = iv->quoted ? std::nullopt : iv_from_hex(iv->text);
    if (!key.iv) malformed_key(TextId::iv_malformed);
  }
  return key;
}

// The map's URI, or UnsupportedStream for a map this program cannot take.
std::string_view read_map_tag(std::string_view list) {
  std::optional<AttributeValue> uri;
  bool byte_range = false;
  const bool readable = read_attribute_list(list, [&](std::string_view name, AttributeValue value) {
    if (name == "URI" && !uri) uri = value;
    if (name == "BYTERANGE") byte_range = true;
  });
  if (!readable) malformed_map(TextId::attribute_list_unreadable);
  if (byte_range) refuse(TextId::map_byte_range_unsupported);
  if (!uri || uri->text.empty()) refuse(TextId::map_without_uri);
  if (!uri->quoted) malformed_map(TextId::uri_not_quoted);
  return uri->text;
}

// Reads the playlist's lines in one pass, told by the segment entries where each segment's
// tags end.
class TagReader {
 public:
  TagReader(const std::string& playlist_address, std::size_t max_key_bytes)
      : playlist_(playlist_address),
        base_(through_last_slash(playlist_address)),
        max_key_bytes_(max_key_bytes) {}

  // Reads each line that starts before `end` and has not been read yet.
  void read_lines_before(std::string_view content, std::size_t end) {
    while (next_line_ < end) {
      const std::size_t line_end = std::min(content.find('\n', next_line_), content.size());
      read_line(content.substr(next_line_, line_end - next_line_));
      next_line_ = line_end + 1;
    }
  }

  // The lines above segment `index` have been read: its key is the one now in force.
  void segment(std::size_t index) {
    ++segments_;
    if (!key_changed_) return;
    key_changed_ = false;
    CipherRun run{index, key_index(), key_.iv};
    if (keys_.runs.empty() ? !run.key
                           : keys_.runs.back().key == run.key && keys_.runs.back().iv == run.iv) {
      return;
    }
    if (run.key && !run.iv) derived_iv_ = true;
    keys_.runs.push_back(run);
  }

  StreamKeys finish() {
    if (derived_iv_ && !media_sequence_readable_) refuse(TextId::media_sequence_not_number);
    if (keys_.init && keys_.init->cipher && !init_iv_) {
      keys_.init->cipher->iv = sequence_iv(keys_.media_sequence, 0);
    }
    return std::move(keys_);
  }

 private:
  void read_line(std::string_view line) {
    if (line.empty() || line.front() != '#') return;
    // A CRLF line end, and blanks a server left at the end of a tag, are no part of it.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    if (const auto list = tag_list(line, kKeyTag)) {
      key_ = read_key_tag(*list);
      key_changed_ = true;
    } else if (const auto map = tag_list(line, kMapTag)) {
      read_map(*map);
    } else if (tag_list(line, kByteRangeTag)) {
      refuse(TextId::byte_ranges_unsupported);
    } else if (const auto number = tag_list(line, kMediaSequenceTag)) {
      // One such tag is all a playlist may have; should there be more, the first counts.
      if (media_sequence_seen_) return;
      media_sequence_seen_ = true;
      const std::optional<std::uint64_t> value = decimal_integer(*number);
      media_sequence_readable_ = value.has_value();
      keys_.media_sequence = value.value_or(0);
    }
  }

  void read_map(std::string_view list) {
    if (map_seen_) {
      read_repeated_map(list);
      return;
    }
    map_seen_ = true;
    // Segments above the map would have no init section before them in the joined file.
    if (segments_ > 0) refuse(TextId::map_after_first_segment);
    keys_.init = init_section(read_map_tag(list));
    init_iv_ = key_.iv.has_value();
    derived_iv_ = derived_iv_ || (keys_.init->cipher && !init_iv_);
  }

  // Segmenters repeat the map after each discontinuity: the same address under the same key
  // and IV is the same init section. Any other map would have to be joined part-way.
  void read_repeated_map(std::string_view list) {
    std::optional<InitSection> again;
    try {
      again = init_section(read_map_tag(list));
    } catch (const UnsupportedStream&) {
      refuse(TextId::second_map);
    }
    const InitSection& first = *keys_.init;
    const bool same_key = first.cipher.has_value() == again->cipher.has_value() &&
                          (!first.cipher || first.cipher->key == again->cipher->key);
    // The first map's IV, when it is the sequence number's, is filled in only at the end.
    const bool same_iv = !first.cipher || (init_iv_ == key_.iv.has_value() &&
                                           (!init_iv_ || first.cipher->iv == again->cipher->iv));
    if (again->address != first.address || !same_key || !same_iv) refuse(TextId::second_map);
  }

  // The init section at `uri` under the key now in force.
  InitSection init_section(std::string_view uri) {
    InitSection init{resolve_address(playlist_, uri), std::nullopt};
    if (const std::optional<std::size_t> key = key_index()) {
      init.cipher = SegmentCipher{*key, key_.iv.value_or(AesBlock{})};
    }
    return init;
  }

  // The index of the key in force in key_addresses (added there on its first use), or
  // nothing when the segments are clear.
  std::optional<std::size_t> key_index() {
    if (!key_.encrypted) return std::nullopt;
    // Key rotation often names one key in tag after tag with new IVs: the same URI text is
    // the same key, without an address made for it again.
    if (last_uri_ && *last_uri_ == key_.uri) return last_key_;
    std::string address = resolve_address(playlist_, key_.uri);
    const auto [found, added] = key_indexes_.try_emplace(address, keys_.key_addresses.size());
    if (added) {
      key_bytes_ += address.size() + kSegmentEntryOverhead;
      if (key_bytes_ > max_key_bytes_) {
        throw ResolveError(
            message(TextId::key_addresses_too_large, {outside(base_), byte_size(max_key_bytes_)}));
      }
      keys_.key_addresses.push_back(std::move(address));
    }
    last_uri_ = key_.uri;
    last_key_ = found->second;
    return last_key_;
  }

  // Key and map addresses are not segment entries: they are read against the playlist's own
  // address. The failure for too many of them names that address through its last "/".
  const std::string& playlist_;
  const std::string base_;
  const std::size_t max_key_bytes_;
  StreamKeys keys_;
  std::size_t next_line_ = 0;
  std::size_t segments_ = 0;
  KeyInForce key_;
  bool key_changed_ = false;
  bool derived_iv_ = false;
  bool map_seen_ = false;
  bool init_iv_ = false;
  bool media_sequence_seen_ = false;
  bool media_sequence_readable_ = true;
  std::unordered_map<std::string, std::size_t> key_indexes_;
  std::optional<std::string_view> last_uri_;
  std::size_t last_key_ = 0;
  std::size_t key_bytes_ = 0;
};

}  // namespace

AesBlock sequence_iv(std::uint64_t media_sequence, std::size_t index) {
  const std::uint64_t low = media_sequence + index;
  const bool carry = low < media_sequence;
  AesBlock iv{};
  iv[7] = carry ? 1 : 0;
  for (std::size_t i = 0; i < 8; ++i) {
    iv[15 - i] = static_cast<unsigned char>(low >> (8 * i));
  }
  return iv;
}

std::optional<SegmentCipher> StreamKeys::cipher_of(std::size_t i) const {
  const auto after = std::upper_bound(
      runs.begin(), runs.end(), i,
      [](std::size_t index, const CipherRun& run) { return index < run.first_segment; });
  if (after == runs.begin()) return std::nullopt;
  const CipherRun& run = *std::prev(after);
  if (!run.key) return std::nullopt;
  return SegmentCipher{*run.key, run.iv.value_or(sequence_iv(media_sequence, i))};
}

bool StreamKeys::encrypted() const {
  return (init && init->cipher) ||
         std::any_of(runs.begin(), runs.end(), [](const CipherRun& run) { return run.key; });
}

StreamKeys read_stream_keys(const std::string& playlist_address, std::string_view content,
                            std::size_t max_key_bytes) {
  TagReader reader(playlist_address, max_key_bytes);
  std::size_t index = 0;
  for_each_capture(TextPattern::kSegmentEntry, content, [&](std::string_view entry) {
    reader.read_lines_before(
        content, static_cast<std::size_t>(entry.data() + entry.size() - content.data()));
    reader.segment(index++);
    return true;
  });
  // The tags below the last segment apply to none, but may still be ones this program cannot
  // take (a byte range, a second map).
  reader.read_lines_before(content, content.size());
  return reader.finish();
}

}  // namespace vget
