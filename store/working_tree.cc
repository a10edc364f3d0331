/*
 * Builds segment directory paths, creates and lists directories, and names temporary files.
 * temporary_name and temporary_unique_part are two halves of one format, so a change to one needs
 * the same change in the other, or leftover files are no longer recognised.
 */
#include "store/working_tree.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <system_error>

#include "common/decimal.h"
#include "common/message.h"
#include "store/held_files.h"

namespace vget {

std::string segment_dir(const std::string& outputdir) { return kSegmentRoot + outputdir + "/"; }

std::string utf8_name(const std::filesystem::path& path) {
  // u8string gives UTF-8 on every platform, but as char8_t, so the characters are copied into a
  // plain string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void ensure_directory(const std::string& path) {
  // create_directory reports no error when the path already is a directory, whoever made it,
  // so a race between workers cannot fail here.
  std::error_code error;
  // Makes one level only: a missing parent ends in Failure.
  std::filesystem::create_directory(fs_path(path), error);
  if (error) {
    throw Failure(
        message(TextId::cannot_create_directory, {outside(path), outside(error.message())}));
  }
}

std::string temporary_name(const std::string& stem) {
  static std::atomic<std::uint64_t> counter{0};
  // Drawn once per process; the atomic counter then keeps names apart between threads, even for
  // the same stem.
  static const std::uint64_t process_tag = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }();
  return "." + stem + "." + std::to_string(process_tag) + "-" + std::to_string(++counter) + ".part";
}

std::optional<std::string_view> temporary_unique_part(std::string_view name) {
  constexpr std::string_view kSuffix = ".part";
  if (!name.starts_with('.') || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_suffix(kSuffix.size());
  // What is left ends in "." + tag + "-" + counter, both decimal, after a non-empty stem.
  const std::size_t dot = name.rfind('.');
  // The last dot counts because stems may hold dots: ".12.ts.77-3.part" gives "77-3". A dot at
  // index 1 would mean an empty stem.
  if (dot == std::string_view::npos || dot < 2) return std::nullopt;
  const std::string_view tag_and_counter = name.substr(dot + 1);
  const std::size_t dash = tag_and_counter.find('-');
  if (dash == std::string_view::npos || !is_decimal(tag_and_counter.substr(0, dash)) ||
      !is_decimal(tag_and_counter.substr(dash + 1))) {
    return std::nullopt;
  }
  // A view into the caller's name, valid only as long as that text.
  return tag_and_counter;
}

bool is_temporary_name(std::string_view name) { return temporary_unique_part(name).has_value(); }

std::vector<std::string> list_names(const std::string& dir, std::error_code& error) {
  std::vector<std::string> names;
  error.clear();
  std::filesystem::directory_iterator it(fs_path(dir), error);
  // An error midway ends the loop and returns the names read so far, so callers must look at error
  // before taking the list as complete.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    names.push_back(utf8_name(it->path().filename()));
  }
  return names;
}

void remove_quietly(const std::string& path) noexcept { remove_file(path); }

}  // namespace vget
