/*
 * Goes through char8_t so the text is read as UTF-8.
 */
#include "store/working_tree.h"

namespace vget {

std::filesystem::path fs_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace vget
