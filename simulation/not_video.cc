/*
 * Makes answers that are no usable segment: empty or zeroed bodies, random bytes, error documents,
 * pictures, and pieces of the real segment. not_video_answer() draws one of eight kinds, and
 * error_document() also serves callers that need a given status. The made-up documents, pictures
 * and random bytes pass through never_ts() before they are sent. All choices come from the
 * caller's generator, so the same generator state gives the same kind of answer.
 */
#include "simulation/not_video.h"

#include <cstddef>

#include "simulation/video_bytes.h"

namespace vget::simulation {
namespace {

using testing::Reply;

Reply reply_of(int status, std::string body, std::string content_type) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

// Words of the messages sites send, capitals and all: what the bytes of a document look like.
std::string words(std::mt19937_64& rng, std::size_t n) {
  static const char* const kWords[] = {
      "error",  "Gateway", "Bad",     "Forbidden", "token", "expired", "GET",   "not",
      "found",  "Please",  "sign in", "access",    "denied", "G",      "Too",   "Many",
      "Requests", "Service", "Unavailable", "request-id", "0x47", "segment", "origin", "\u4e0d"};
  std::string text;
  while (text.size() < n) {
    text += kWords[rng() % std::size(kWords)];
    text += rng() % 8 == 0 ? "\n" : " ";
  }
  // Cut to exactly n bytes, which may split the last word, or the one character that takes several
  // bytes, so the text need not be valid UTF-8.
  return text.substr(0, n);
}

std::string document_body(std::mt19937_64& rng) {
  // A third of the lengths are 2 to 61 bytes, the others 2 to 1501, so short messages come up
  // often.
  const std::size_t n = rng() % 3 == 0 ? 2 + rng() % 60 : 2 + rng() % 1500;
  switch (rng() % 4) {
    case 0:
      return "{\"error\":\"" + words(rng, n) + "\",\"code\":" + std::to_string(rng() % 600) + "}";
    case 1:
      return "<?xml version=\"1.0\"?>\n<Error><Code>AccessDenied</Code><Message>" + words(rng, n) +
             "</Message></Error>";
    case 2:
      return "<!DOCTYPE html>\n<html><head><title>Error</title></head><body>" + words(rng, n) +
             "</body></html>";
    default:
      return words(rng, n);
  }
}

std::string filler(std::mt19937_64& rng, std::size_t n) {
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xff);
  return out;
}

std::string picture(std::mt19937_64& rng) {
  // The lengths are given because both heads contain zero bytes, at which a plain C string would
  // end.
  const std::string head = rng() % 2 == 0 ? std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16)
                                          : std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11);
  return head + filler(rng, rng() % 3000);
}

}  // namespace

Reply error_document(std::mt19937_64& rng, int status) {
  static const char* const kTypes[] = {"application/json", "text/plain", "application/xml",
                                       "text/html; charset=utf-8", ""};
  return reply_of(status, never_ts(document_body(rng)), kTypes[rng() % std::size(kTypes)]);
}

Reply not_video_answer(std::mt19937_64& rng, const std::string& video, bool fmp4,
                       const std::optional<Cipher>& cipher) {
  static const char* const kVideoTypes[] = {"video/mp2t", "application/octet-stream",
                                            "video/mp4"};
  const char* video_type = kVideoTypes[rng() % std::size(kVideoTypes)];
  // Kinds 0 to 5 are replaced bodies, which may be encrypted at the end. Kinds 6 and 7 are made
  // from the segment itself, encrypt it as needed and return at once, so they are not encrypted
  // twice.
  const std::size_t kind = rng() % 8;
  Reply reply;
  if (kind == 0) {
    reply = reply_of(200, "", video_type);
  } else if (kind == 1) {
    reply = reply_of(200, std::string(1 + rng() % 2000, '\0'), video_type);
  } else if (kind == 2) {
    reply = reply_of(200, never_ts(filler(rng, 1 + rng() % 2000)), video_type);
  } else if (kind == 3) {
    reply = error_document(rng, 200);
  } else if (kind == 4) {
    static const char* const kTypes[] = {"image/png", "image/jpeg", "video/mp2t"};
    reply = reply_of(200, never_ts(picture(rng)), kTypes[rng() % std::size(kTypes)]);
  } else if (kind == 5) {
    reply = error_document(rng, 200);
    // The wrapping moves the document's bytes to new offsets, so never_ts() is applied again to
    // the result.
    reply.body = never_ts("<html><body>" + reply.body + "</body></html>");
    reply.content_type = "video/mp2t";
  } else if (kind == 6) {
    // Cut short, and sent as if whole: for TS, inside a packet (whole packets are video).
    std::size_t n = 1 + rng() % (video.size() - 1);
    // n may start as anything from 1 to one less than the size, so the video needs at least two
    // bytes. With packets of 188 bytes, 376 would be two whole packets and becomes 375.
    if (!fmp4 && n % kTsPacketBytes == 0) --n;
    const std::string cut = video.substr(0, n);
    return reply_of(200, cipher ? encrypt(cut, *cipher) : cut, video_type);
  } else {
    // The first part of the segment as sent (whole packets or blocks), named as a part.
    const std::string sent = cipher ? encrypt(video, *cipher) : video;
    const std::size_t unit = cipher ? 16 : fmp4 ? 1 : kTsPacketBytes;
    // The 1 taken off keeps the part shorter than the whole: 48 bytes in blocks of 16 give 2
    // units, so 16 or 32 bytes are sent. A segment of one unit or less gives 0 units, and a single
    // byte goes out.
    const std::size_t units = (sent.size() - 1) / unit;
    const std::size_t n = units == 0 ? 1 : unit * (1 + rng() % units);
    reply = reply_of(206, sent.substr(0, n), video_type);
    reply.headers.emplace_back("Content-Range", "bytes 0-" + std::to_string(n - 1) + "/" +
                                                    std::to_string(sent.size()));
    return reply;
  }
  // A site that encrypts its segments may encrypt what it sends instead of one, too.
  if (cipher && !reply.body.empty() && rng() % 2 == 0) reply.body = encrypt(reply.body, *cipher);
  return reply;
}

}  // namespace vget::simulation
