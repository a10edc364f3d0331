#include "store/file_append.h"

#include <stdexcept>
#include <vector>

#include "common/message.h"

#ifdef __linux__
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>
#else
#include <fstream>

#include "store/held_files.h"
#include "store/working_tree.h"
#endif

namespace vget {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

[[noreturn]] void fail(TextId what, const std::string& path, MessagePart why) {
  throw Failure(message(what, {outside(path), std::move(why)}));
}

}  // namespace

#ifdef __linux__

// Linux copies file to file inside the kernel (copy_file_range), so segment bytes never pass
// through this process; read/write is the fallback where the kernel declines.
struct OutputFile::Impl {
  std::string path;  // as named in messages
  int fd = -1;
  bool kernel_copy = true;
  std::vector<char> buffer;  // only for the fallback, allocated on first use
};

namespace {

MessagePart error_text() { return outside(std::strerror(errno)); }

// Errors that mean "not for this pair of files" rather than a failed read or write.
bool kernel_copy_unsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF || error == EPERM;
}

class Input {
 public:
  explicit Input(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) fail(TextId::cannot_open_because, path, error_text());
  }
  ~Input() { ::close(fd_); }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

void write_all(int fd, const char* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(TextId::cannot_write_because, path, error_text());
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const std::string& shown_name)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = shown_name.empty() ? path : shown_name;
  impl_->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (impl_->fd < 0) fail(TextId::cannot_create_because, impl_->path, error_text());
}

OutputFile::~OutputFile() {
  if (impl_->fd >= 0) ::close(impl_->fd);
}

void OutputFile::append_file(const std::string& path) {
  Input input(path);
  while (impl_->kernel_copy) {
    const ssize_t copied =
        ::copy_file_range(input.fd(), nullptr, impl_->fd, nullptr, std::size_t{1} << 30, 0);
    if (copied > 0) continue;
    if (copied == 0) break;
    if (errno == EINTR) continue;
    if (kernel_copy_unsupported(errno)) {
      impl_->kernel_copy = false;
      break;
    }
    throw Failure(
        message(TextId::cannot_copy, {outside(path), outside(impl_->path), error_text()}));
  }
  // Both offsets have moved past whatever the kernel copied, so this goes on from there; after
  // a complete kernel copy it only meets the end of the file (some file systems report a
  // premature end to copy_file_range, and this catches that too).
  if (impl_->buffer.empty()) impl_->buffer.resize(kBufferSize);
  for (;;) {
    const ssize_t got = ::read(input.fd(), impl_->buffer.data(), impl_->buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(TextId::cannot_read_because, path, error_text());
    }
    write_all(impl_->fd, impl_->buffer.data(), static_cast<std::size_t>(got), impl_->path);
  }
}

void OutputFile::append_bytes(std::string_view bytes) {
  write_all(impl_->fd, bytes.data(), bytes.size(), impl_->path);
}

void OutputFile::close() {
  const int fd = impl_->fd;
  impl_->fd = -1;
  if (::close(fd) != 0) fail(TextId::cannot_write_because, impl_->path, error_text());
}

#else

namespace {

// The platform's stream says only that a step failed.
MessagePart failed(TextId step) { return inner(message(step)); }

}  // namespace

struct OutputFile::Impl {
  std::string path;  // as named in messages
  std::ofstream out;
  std::vector<char> buffer;
};

OutputFile::OutputFile(const std::string& path, const std::string& shown_name)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = shown_name.empty() ? path : shown_name;
  if (open_for_writing(impl_->out, path).error)
    fail(TextId::cannot_create_because, impl_->path, failed(TextId::open_failed));
}

OutputFile::~OutputFile() = default;

void OutputFile::append_file(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  if (!in) fail(TextId::cannot_open_because, path, failed(TextId::open_failed));
  if (impl_->buffer.empty()) impl_->buffer.resize(kBufferSize);
  while (in) {
    in.read(impl_->buffer.data(), static_cast<std::streamsize>(impl_->buffer.size()));
    if (in.bad()) fail(TextId::cannot_read_because, path, failed(TextId::read_failed));
    impl_->out.write(impl_->buffer.data(), in.gcount());
    if (!impl_->out) fail(TextId::cannot_write_because, impl_->path, failed(TextId::write_failed));
  }
}

void OutputFile::append_bytes(std::string_view bytes) {
  impl_->out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!impl_->out) fail(TextId::cannot_write_because, impl_->path, failed(TextId::write_failed));
}

void OutputFile::close() {
  impl_->out.close();
  if (!impl_->out) fail(TextId::cannot_write_because, impl_->path, failed(TextId::close_failed));
}

#endif

}  // namespace vget
