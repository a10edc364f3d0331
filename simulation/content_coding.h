// Bodies as a server sends them under a content coding: gzip or deflate (zlib), whole or cut
// short where the decoded bytes end on a given boundary, so that only the coded stream's
// missing end tells the cut from a whole body.
#pragma once

#include <cstddef>
#include <string>

namespace vget::simulation {

// `body` coded as `coding` ("gzip" or "deflate"), whole.
std::string encode(const std::string& body, const std::string& coding);

// The coded stream of `body` ending just after its first `keep` bytes (0 < keep < size), with
// a full flush there and no end: it decodes to exactly those bytes, and then just stops.
std::string encode_cut(const std::string& body, const std::string& coding, std::size_t keep);

}  // namespace vget::simulation
