/*
 * Maps errno values to the program's fixed error numbers and throws them as RunError; a value
 * without its own case becomes kErrPathFileAccess.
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
  // The system's wording stays in the message, because several errno values share one number:
  // EACCES and EROFS both give 70.
  throw RunError(ErrorNumberFromErrno(err), what + ": " + std::strerror(err));
}

}  // namespace vk
