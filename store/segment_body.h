// Answers that only look like a segment. A server or a proxy in front of it may answer a
// segment's address with success and send no bytes, or an error or log-in page under 200;
// stored as video, either would take a place in the joined file and hide the failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vget {

// Whether a Content-Type names a web page: "text/html", in any case, with or without
// parameters ("text/html; charset=utf-8").
bool is_web_page_type(std::string_view content_type);

// Follows one response's body as it arrives (status 2xx, the caller has checked that) and
// says when it is no segment. The decision on a web page comes with the first byte that is
// not a blank (space, tab, CR, LF, FF): "<" under a web page's Content-Type.
class SegmentBodyCheck {
 public:
  // The cause when this piece shows the body to be a web page
  // ("HTTP 200 with a web page, not video"), else nothing.
  std::optional<std::string> piece(long status, std::string_view content_type,
                                   std::string_view bytes);
  // Once the body is whole: the cause when it was empty ("HTTP 200 with an empty body").
  std::optional<std::string> end(long status) const;

 private:
  bool any_byte_ = false;
  bool decided_ = false;
};

}  // namespace vget
