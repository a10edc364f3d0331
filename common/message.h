// What the program has to say, kept as a value until screen/ turns it into a line: a text's
// name and its parts. Outside text (an address, a title, a server's or the system's words) is a
// part of its own kind, so it can reach a person only through screen/'s one escape-and-cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text_id.h"

namespace vget {

struct Message;

struct MessagePart {
  enum class Kind {
    own,            // the program's own text: a number, a count, a size it formatted
    outside,        // outside text inside a message: escaped, and cut when long
    outside_whole,  // outside text that is the line's value (an address to copy): escaped, whole
    inner,          // another message, in the same language
  };
  Kind kind = Kind::own;
  std::string text;
  std::vector<Message> inner;  // one message, for Kind::inner
  // For Kind::outside: the most characters shown, when a piece must stay shorter than the
  // usual cut (a name inside a short line); 0 for the usual one.
  std::size_t characters = 0;
};

struct Message {
  TextId id = TextId::outside_failure;
  // Filled into the text's {0}, {1}, ... in order of their numbers.
  std::vector<MessagePart> parts;
};

inline MessagePart own(std::string text) {
  return {MessagePart::Kind::own, std::move(text), {}, 0};
}
inline MessagePart number(std::uint64_t value) { return own(std::to_string(value)); }
inline MessagePart outside(std::string_view bytes) {
  return {MessagePart::Kind::outside, std::string(bytes), {}, 0};
}
inline MessagePart outside(std::string_view bytes, std::size_t characters) {
  return {MessagePart::Kind::outside, std::string(bytes), {}, characters};
}
inline MessagePart outside_whole(std::string_view bytes) {
  return {MessagePart::Kind::outside_whole, std::string(bytes), {}, 0};
}
inline MessagePart inner(Message message) {
  return {MessagePart::Kind::inner, {}, {std::move(message)}, 0};
}

inline Message message(TextId id, std::vector<MessagePart> parts = {}) {
  return {id, std::move(parts)};
}

// A failure the program reports to a person. what() is not for people: it names the text only
// (for a debugger or a log); screen/message_text.h gives the words in the user's language.
class Failure : public std::exception {
 public:
  explicit Failure(Message said)
      : said_(std::move(said)),
        what_("vget failure, text " + std::to_string(static_cast<int>(said_.id))) {}
  const Message& said() const noexcept { return said_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Message said_;
  std::string what_;
};

// What an exception says, as a part of a message about the step that relied on it: the
// program's own message when it is a Failure, else a library's or the system's words as
// outside text.
inline Message said_by(const std::exception& e) {
  if (const auto* failure = dynamic_cast<const Failure*>(&e)) return failure->said();
  return message(TextId::outside_failure, {outside(e.what())});
}

}  // namespace vget
