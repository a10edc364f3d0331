/*
 * Turns a message into text by copying the words of its id and replacing each "{N}" with part N.
 * append_part treats a part by its kind, and an inner message comes back through message_text in
 * the same language. Filled-in text goes straight to the output and is not scanned again, so a
 * "{0}" inside an address stays as it is.
 */
#include "screen/message_text.h"

#include <cstddef>

#include "screen/network_text.h"
#include "screen/texts.h"

namespace vget {
namespace {

void append_part(std::string& out, const MessagePart& part, Language language) {
  switch (part.kind) {
    case MessagePart::Kind::own:
      out += part.text;
      return;
    case MessagePart::Kind::outside:
      // 0 means the part has no limit of its own, and kShownCharacters applies.
      out +=
          part.shown_characters != 0 ? shown(part.text, part.shown_characters) : shown(part.text);
      return;
    case MessagePart::Kind::outside_whole:
      append_escaped(out, part.text);
      return;
    case MessagePart::Kind::inner:
      if (!part.inner.empty()) out += message_text(part.inner.front(), language);
      return;
  }
}

}  // namespace

std::string message_text(const Message& said, Language language) {
  const std::string_view text = words(said.id, language);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "{N}" with one digit; a brace not followed by a digit and "}" is text.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' &&
        text[i + 2] == '}') {
      const auto index = static_cast<std::size_t>(text[i + 1] - '0');
      // "{2}" with only two parts leaves nothing in its place.
      if (index < said.parts.size()) append_part(out, said.parts[index], language);
      // With the loop's own step this passes all three characters of the placeholder.
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string message_text(const Message& said) { return message_text(said, user_language()); }

}  // namespace vget
