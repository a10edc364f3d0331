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
  end_of_input,
  unexpected_failure,
  cannot_create_directory,

  // What the screen shows during and after a job (screen/, app/).
  record_value,
  by_position,
  disguise_dropped,
  going_on,
  missing_count,
  missing_segment,
  missing_more,
  kept_beside,
  summary,
  summary_segments,
  summary_segment,
  summary_segments_of,
  summary_segment_of,
  summary_reused,
  summary_rate,
  summary_incomplete,
  status_failed,
  status_left,
  merged,
  window_title,
  close_window,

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
  fetch_failed,
  fetch_through_proxy,
  fetch_cancelled,
  fetch_head_too_large,
  fetch_body_not_taken,
  fetch_too_slow,
  fetch_timed_out,
  fetch_out_of_memory,
  fetch_cannot_configure,
  fetch_cannot_create,
  http_library_not_initialised,
  address_holds_line_feed,
  address_holds_blank,
  address_holds_control,
  address_not_absolute,
  address_scheme_refused,
  answer_partial_206,
  answer_content_range,
  answer_lengths_differ,
  body_over_limit_mib,
  body_over_limit_bytes,
  coding_unsupported,
  codings_too_many,
  coding_not_set_up,
  coded_body_after_end,
  coded_body_damaged_saying,
  coded_body_damaged,
  coded_body_not_a_stream,
  coded_body_cut_short,
  invalid_utf8,
  encrypted_segment_empty,
  encrypted_segment_one_byte,
  encrypted_segment_not_whole_blocks,
  decrypted_padding_bad,
  decryption_not_set_up,
  decryption_failed,

  // Keep last: the number of texts.
  count
};

}  // namespace vget
