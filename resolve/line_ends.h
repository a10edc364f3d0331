// Line ends of the playlists: LF or CRLF, as both are allowed and players read both.
#pragma once

#include <string>

namespace vget {

// Makes every CRLF in `text` a LF, in place (a playlist may be as large as its limit). A CR
// not followed by a LF stays: it is no line end.
void lf_line_ends(std::string& text);

}  // namespace vget
