// Test support: each test that writes files runs in a fresh empty working directory, removed
// afterwards, so the program's relative paths ("m3u8/", "mp4/") land there; and small helpers
// for whole files.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/message.h"
#include "screen/message_text.h"

namespace vget {

// What a failure says, in English, as the program would print it.
inline std::string english(const Message& said) { return message_text(said, Language::english); }
inline std::string english(const Failure& e) { return english(e.said()); }
// "" for none: a result whose failure is not known.
inline std::string english(const std::optional<Message>& said) {
  return said ? english(*said) : "";
}

class TempCwd {
 public:
  TempCwd() : previous_(std::filesystem::current_path()) {
    std::random_device device;
    const auto base = std::filesystem::temp_directory_path();
    do {
      dir_ = base / ("vget-store-test-" + std::to_string(device()) + std::to_string(device()));
    } while (!std::filesystem::create_directory(dir_));
    std::filesystem::current_path(dir_);
  }
  ~TempCwd() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }
  TempCwd(const TempCwd&) = delete;
  TempCwd& operator=(const TempCwd&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `n` MPEG-TS packets of 188 bytes, each the sync byte 0x47 and then bytes drawn from `seed`.
inline std::string ts_packets(std::size_t n, unsigned seed = 1) {
  std::string bytes;
  bytes.reserve(n * 188);
  std::minstd_rand draw(seed);
  for (std::size_t i = 0; i < n; ++i) {
    bytes.push_back('\x47');
    for (int k = 1; k < 188; ++k) bytes.push_back(static_cast<char>(draw() % 251));
  }
  return bytes;
}

// One ISO BMFF box: a 32-bit size, the type, the payload.
inline std::string iso_box(const std::string& type, const std::string& payload) {
  const std::size_t size = 8 + payload.size();
  std::string box;
  for (int shift = 24; shift >= 0; shift -= 8) box.push_back(static_cast<char>(size >> shift));
  return box + type + payload;
}

// A fragmented MP4 segment as segmenters write it: styp, moof, mdat.
inline std::string fmp4_fragment(std::size_t media_bytes = 5000) {
  return iso_box("styp", std::string("msdh\0\0\0\0msdhmsix", 16)) +
         iso_box("moof", iso_box("mfhd", std::string(8, '\1'))) +
         iso_box("mdat", std::string(media_bytes, '\x5a'));
}

// Names in a directory, sorted; empty when it does not exist.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vget
