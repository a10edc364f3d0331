#include "store/output_place.h"

#include <optional>
#include <system_error>

#include "common/message.h"

namespace vget {

std::string place_output(FileInProgress& joined, const std::string& output, Join join) {
  // An incomplete join takes the name only while it is free, in the same step as the rename: a
  // look before it would leave a moment in which another instance could put the whole video
  // there, to be replaced by this worse one.
  const StepOutcome renamed =
      join == Join::incomplete ? joined.put_in_place_if_free() : joined.put_in_place();
  if (join == Join::incomplete && renamed.error == std::errc::file_exists) {
    const std::optional<std::string> kept = joined.keep();
    if (!kept) throw Failure(message(TextId::incomplete_join_not_kept, {outside(output)}));
    return *kept;
  }
  if (renamed.error && renamed.held) {
    // Whole and correct, only not in place (an earlier output held open by a player, say): it
    // stays, so that the work is not lost.
    const std::optional<std::string> kept = joined.keep();
    if (kept) {
      throw Failure(message(TextId::joined_file_kept,
                            {outside(output), outside(renamed.error.message()), outside(*kept)}));
    }
    throw Failure(
        message(TextId::joined_file_not_kept, {outside(output), outside(renamed.error.message())}));
  }
  if (renamed.error) {
    throw Failure(message(TextId::cannot_create_because,
                          {outside(output), outside(renamed.error.message())}));
  }
  return output;
}

}  // namespace vget
