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

  // Fetching, decoding, decrypting (common/).

  // Keep last: the number of texts.
  count
};

}  // namespace vget
