#include <windows.h>

#include <stdexcept>

#include "common/message.h"
#include "store/file_claim.h"
#include "store/working_tree.h"

namespace vget {
namespace {

// The claim is a byte-range lock far beyond any real file size: it never gets in the way of
// reading or writing the file, and Windows drops it when the handle closes or the process
// ends. The handle shares everything, so the writer's own renaming and removing still work.
constexpr DWORD kLockOffsetHigh = 0x40000000;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool lock(HANDLE handle, DWORD flags) {
  OVERLAPPED where = {};
  where.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &where) != 0;
}

bool delete_pending(HANDLE handle) {
  FILE_STANDARD_INFO info = {};
  return GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) &&
         info.DeletePending;
}

MessagePart error_text(DWORD error) {
  return inner(message(TextId::windows_error, {number(error)}));
}

}  // namespace

struct FileClaim::Impl {
  HANDLE handle = INVALID_HANDLE_VALUE;
};

FileClaim::FileClaim(const std::string& path) : impl_(std::make_unique<Impl>()) {
  const std::wstring name = fs_path(path).native();
  // A clearing-up may take the lock between our open and our lock and mark the file for
  // removal; then the file is made again once it is gone (opening a file pending removal is
  // refused for a moment).
  for (int round = 0; round < 200; ++round) {
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
        throw Failure(message(TextId::cannot_create_because, {outside(path), error_text(error)}));
      }
      Sleep(10);
      continue;
    }
    if (!lock(handle, 0)) {
      const DWORD error = GetLastError();
      CloseHandle(handle);
      throw Failure(message(TextId::cannot_lock, {outside(path), error_text(error)}));
    }
    if (!delete_pending(handle)) {
      impl_->handle = handle;
      return;
    }
    CloseHandle(handle);
  }
  throw Failure(message(TextId::cannot_claim, {outside(path)}));
}

FileClaim::~FileClaim() {
  if (impl_->handle != INVALID_HANDLE_VALUE) CloseHandle(impl_->handle);
}

bool remove_if_unclaimed(const std::string& path) noexcept {
  std::wstring name;
  try {
    name = fs_path(path).native();
  } catch (...) {
    return false;
  }
  // Opening for removal fails while another program writes the file without sharing removal
  // (as the C runtime's own files do); the lock tells a claimed file apart.
  const HANDLE handle =
      CreateFileW(name.c_str(), GENERIC_READ | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool removed = false;
  if (lock(handle, LOCKFILE_FAIL_IMMEDIATELY)) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    removed = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                         sizeof disposition) != 0;
  }
  CloseHandle(handle);
  return removed;
}

}  // namespace vget
