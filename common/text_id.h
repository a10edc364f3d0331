// Every text the program itself shows a person, by name. Lower folders say what happened with
// these names and the outside parts kept apart (common/message.h); the words, in each
// language, stand in one table in screen/texts.cc.
#pragma once

namespace vget {

enum class TextId {
  // The job loop and the program's end (app/).
  address_prompt,
  address_refused,
  outside_failure,

  // What the screen shows during and after a job (screen/, app/).

  // From a watch page to the segment list (resolve/).
  master_address_line,
  segment_base_line,
  size_mebibytes,
  size_bytes,
  no_player_call,
  no_title,
  player_call_address_too_long,
  title_too_long,
  no_variant_entry,
  variant_entry_too_long,
  too_many_segments,
  segment_addresses_too_large,
  key_addresses_too_large,
  key_tag_malformed,
  map_tag_malformed,
  attribute_list_unreadable,
  no_method,
  method_quoted,
  aes_without_uri,
  uri_not_quoted,
  iv_malformed,
  protection_unsupported,
  key_format_unsupported,
  byte_ranges_unsupported,
  map_byte_range_unsupported,
  map_without_uri,
  second_map,
  map_after_first_segment,
  media_sequence_not_number,
  key_cannot_be_fetched,
  key_status,
  key_too_long,
  key_wrong_size,

  // Storing segments and the join (store/).

  // Fetching, decoding, decrypting (common/).

  // Keep last: the number of texts.
  count
};

}  // namespace vget
