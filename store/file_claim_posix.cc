#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/message.h"
#include "store/file_claim.h"

namespace vget {
namespace {

// flock() locks belong to the open file description, so a claim conflicts with every other
// descriptor on the file, in this process as in any other.
bool same_file(int fd, const std::string& path) {
  struct stat opened = {};
  struct stat named = {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

int lock(int fd, int operation) {
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

struct FileClaim::Impl {
  int fd = -1;
};

FileClaim::FileClaim(const std::string& path) : impl_(std::make_unique<Impl>()) {
  // A clearing-up may take the lock between our open and our lock and remove the file; the
  // lock then guards nothing, so the file is made again. Each round needs a removal by
  // someone else, so a few rounds are plenty.
  for (int round = 0; round < 100; ++round) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      throw Failure(
          message(TextId::cannot_create_because, {outside(path), outside(std::strerror(errno))}));
    }
    if (lock(fd, LOCK_EX) != 0) {
      const int error = errno;
      ::close(fd);
      throw Failure(message(TextId::cannot_lock, {outside(path), outside(std::strerror(error))}));
    }
    if (same_file(fd, path)) {
      impl_->fd = fd;
      return;
    }
    ::close(fd);
  }
  throw Failure(message(TextId::cannot_claim, {outside(path)}));
}

FileClaim::~FileClaim() {
  if (impl_->fd >= 0) ::close(impl_->fd);
}

bool remove_if_unclaimed(const std::string& path) noexcept {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  bool removed = false;
  // Removed while we hold the lock, so a writer that claims it next sees it gone.
  if (lock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, path)) {
    removed = ::unlink(path.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace vget
