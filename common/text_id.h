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

  // Storing segments and the join (store/).
  segment_name,
  http_status,
  http_busy,
  empty_body,
  not_video_body,
  no_media_type,
  no_segment_number,
  unknown_failure,
  cannot_write,
  cannot_write_because,
  cannot_create,
  cannot_create_because,
  cannot_create_directory,
  cannot_open_because,
  cannot_read_because,
  cannot_copy,
  cannot_rename,
  cannot_lock,
  cannot_claim,
  open_failed,
  read_failed,
  write_failed,
  close_failed,
  windows_error,
  cannot_list_segment_directory,
  stray_name_in_segment_directory,
  not_segment_file_name,
  merge_interrupted,
  no_segment_to_join,
  incomplete_join_not_kept,
  joined_file_kept,
  joined_file_not_kept,
  init_section_too_large,
  init_section_not_fetched,
  init_section_not_decrypted,
  init_section_not_mp4,
  address_not_recordable,
  not_stored_segment,
  windows_control_character,
  windows_reserved_character,
  windows_final_dot,
  windows_device_name,
  outside_cause,

  // Fetching, decoding, decrypting (common/).

  // Keep last: the number of texts.
  count
};

}  // namespace vget
