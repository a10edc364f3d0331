// Whether a joined file may take the place of the user's output, and where it goes when not.
#pragma once

#include <string>

#include "store/file_in_progress.h"

namespace vget {

// A join that lacks some of the video's segments (`Join::incomplete`) is worse than a file
// already at the output's name, whatever that holds.
enum class Join { complete, incomplete };

// Puts `joined` (complete and closed, see b_hebin) in place as `output` and returns the path
// written: `output` or a name kept beside it. A complete join replaces a file there. An
// incomplete one never does, not even one put there at the last moment (another instance
// finishing the same video): it takes the name only while it is free, in the same step as the
// rename (no_replace.h), and else is kept beside it under a name of its own
// (FileInProgress::keep); when no such name can be made, a Failure says the output is left as
// it was. Only when a complete file cannot replace `output` because a file stays held by
// another program (see held_files.h) is it kept beside it, which the Failure names (or says it
// could not be kept). Any other failure is a Failure naming `output`; the temporary file is
// then removed and an existing output stays as it was.
std::string place_output(FileInProgress& joined, const std::string& output, Join join);

}  // namespace vget
