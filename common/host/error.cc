/*
 * Maps errno values to the program's fixed error numbers and keeps a failed call's errno in an
 * IoResult, so callers can test its cause before choosing to throw. ThrowIoError ends in
 * ThrowErrno, so both give one errno the same number and text.
 */
#include "common/host/error.h"

#include <cerrno>
#include <cstring>

namespace vk {

int ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return kErrDiskFull;
    case EIO:
      return kErrDeviceIo;
    case ENAMETOOLONG:
    case EINVAL:
      return kErrBadFileName;
    case EEXIST:
      return kErrFileExists;
    case ENOMEM:
      return kErrOutOfMemory;
    default:
      return kErrPathFileAccess;
  }
}

void ThrowErrno(int err, const std::string& what) {
  throw RunError(ErrorNumberFromErrno(err), what + ": " + std::strerror(err));
}

IoResult IoResult::LastFailure() { return IoResult(errno); }

IoResult IoResult::NameTakenFailure() { return IoResult(EEXIST); }

// A successful call does not reset errno, so ENOSPC is chosen only if errno was 0 before the
// write.
IoResult IoResult::ShortWriteFailure() { return IoResult(errno ? errno : ENOSPC); }

bool IoResult::NotFound() const { return code_ == ENOENT; }

bool IoResult::PathNotFound() const { return code_ == ENOTDIR; }

bool IoResult::NameTaken() const { return code_ == EEXIST; }

bool IoResult::CrossesDevices() const { return code_ == EXDEV; }

// EMLINK means this one file has reached its link limit; it is answered like a file system without
// links.
bool IoResult::NoSecondNames() const {
  return code_ == EPERM || code_ == EOPNOTSUPP || code_ == ENOSYS || code_ == EMLINK;
}

bool IoResult::DirectoryUnsyncable() const {
  return code_ == EINVAL || code_ == ENOTSUP || code_ == EACCES;
}

// Pass only a failure: a done result has code 0, which takes the default case and throws number
// 75.
void ThrowIoError(IoResult result, const std::string& what) { ThrowErrno(result.code(), what); }

}  // namespace vk
