#include "store/segment_reuse.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

#include "common/message.h"
#include "store/file_append.h"
#include "store/file_in_progress.h"
#include "store/working_tree.h"

namespace vget {
namespace {

std::uint64_t size_of(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fs_path(path), error);
  if (error) {
    throw Failure(message(TextId::cannot_read_because, {outside(path), outside(error.message())}));
  }
  return size;
}

void copy_into_place(const std::string& from, const std::string& to_dir,
                     const std::string& tsname) {
  FileInProgress file(to_dir + tsname, tsname);
  OutputFile out(file.temporary(), to_dir + tsname);
  out.append_file(from);
  out.close();
  const std::error_code error = file.put_in_place().error;
  if (error) {
    throw Failure(message(TextId::cannot_rename,
                          {outside(file.temporary()), outside(tsname), outside(error.message())}));
  }
}

// Not through a symbolic link: only a file an earlier job stored itself. An empty file is no
// segment: earlier versions stored an empty answer as one.
bool is_stored_file(const std::string& from_dir, const std::string& tsname) {
  if (tsname.empty()) return false;
  const std::filesystem::path path = fs_path(from_dir + tsname);
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::regular) {
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return !error && size > 0;
}

constexpr std::size_t kReadPiece = std::size_t{1} << 16;

}  // namespace

void hard_link(const std::filesystem::path& existing, const std::filesystem::path& link,
               std::error_code& error) {
  std::filesystem::create_hard_link(existing, link, error);
}

bool has_segment(const std::string& from_dir, const std::string& tsname, VideoFormat format) {
  if (!is_stored_file(from_dir, tsname)) return false;
  std::ifstream in(fs_path(from_dir + tsname), std::ios::binary);
  if (!in) return false;
  // As a download checks a body, a piece at a time; a file taken over starts with its video.
  SegmentVideoCheck video(format, /*allow_prefix=*/false);
  const auto keep_nothing = [](std::string_view) {};
  std::string piece(kReadPiece, '\0');
  try {
    while (in) {
      in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      video.piece(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())),
                  keep_nothing);
    }
    if (!in.eof()) return false;
    video.end(keep_nothing);
  } catch (const NotVideo&) {
    return false;
  }
  return true;
}

std::uint64_t reuse_segment(const std::string& from_dir, const std::string& to_dir,
                            const std::string& tsname, LinkFunction link) {
  const std::string from = from_dir + tsname;
  if (!is_stored_file(from_dir, tsname)) {
    throw Failure(message(TextId::not_stored_segment, {outside(from)}));
  }
  const std::uint64_t size = size_of(from);
  std::error_code error;
  // A link appears whole under its final name at once. FAT and exFAT (USB sticks) have none.
  link(fs_path(from), fs_path(to_dir + tsname), error);
  if (!error) return size;
  copy_into_place(from, to_dir, tsname);
  return size_of(to_dir + tsname);
}

}  // namespace vget
