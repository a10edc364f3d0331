// The merge's output: a file created (or truncated) once and filled by appending whole files.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vget {

class OutputFile {
 public:
  // Creates or truncates the file; throws a Failure naming the path. Every failure
  // names `shown_name` instead when it is given: the final name of a file that is written
  // under a temporary one.
  explicit OutputFile(const std::string& path, const std::string& shown_name = "");
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends every byte of the file at `path`, streamed in bounded pieces (never held whole).
  // Throws a Failure naming the file that could not be read or written.
  void append_file(const std::string& path);

  // Appends `bytes` (a stream's init section, held in memory: it is small).
  void append_bytes(std::string_view bytes);

  // Closes the file, reporting a failure that only shows at close; the destructor closes
  // silently if this was not called.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vget
