// The lines of a playlist as players read them, before the text patterns look at it.
#pragma once

#include <string>

namespace vget {

// In place (a playlist may be as large as its limit): every CRLF becomes a LF (both line ends
// are allowed), and blanks (spaces, tabs) at the end of a tag line (one beginning with "#")
// are dropped, as servers leave them and players pass over them. A CR not followed by a LF
// stays: it is no line end. Entry lines keep every byte.
void even_playlist_lines(std::string& text);

}  // namespace vget
