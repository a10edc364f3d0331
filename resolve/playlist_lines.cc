#include "resolve/playlist_lines.h"

namespace vget {

void even_playlist_lines(std::string& text) {
  std::size_t kept = 0;  // the text so far, as it is to stay
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t found = text.find('\n', at);
    const bool has_end = found != std::string::npos;
    const std::size_t line_end = has_end ? found : text.size();
    std::size_t content_end = line_end;
    if (has_end && content_end > at && text[content_end - 1] == '\r') --content_end;
    if (text[at] == '#') {
      while (content_end > at && (text[content_end - 1] == ' ' || text[content_end - 1] == '\t')) {
        --content_end;
      }
    }
    for (std::size_t i = at; i < content_end; ++i) text[kept++] = text[i];
    if (has_end) text[kept++] = '\n';
    at = line_end + 1;
  }
  text.resize(kept);
}

}  // namespace vget
