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

  // Storing segments and the join (store/).

  // Fetching, decoding, decrypting (common/).

  // Keep last: the number of texts.
  count
};

}  // namespace vget
