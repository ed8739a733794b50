// Run-time failures and orderly program ends. A failure that no phase
// handles itself throws RunError with one of the fixed error numbers; the
// program's one handler prints the number with the internal position. An
// orderly end from deep inside a phase throws ProgramEnd with the exit
// status that main returns.
#pragma once

#include <stdexcept>
#include <string>

namespace vk {

// The fixed table of error kinds shown after "Fehlernummer:" and
// "Basic Error-Code :".
enum ErrorNumber : int {
  kErrInvalidArgument = 5,
  kErrOutOfMemory = 7,
  kErrIndexOutOfRange = 9,
  kErrBadFileName = 52,
  kErrFileNotFound = 53,
  kErrDeviceIo = 57,
  kErrFileExists = 58,
  kErrDiskFull = 61,
  kErrInputPastEnd = 62,
  kErrPermissionDenied = 70,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
};

// Exit statuses that a scheduler can tell apart.
enum ExitStatus : int {
  kExitDone = 0,      // a completed run, the "?" and "/AM" notices
  kExitError = 1,     // the general error handler ended the program
  kExitSetupStop = 2  // stopped with its own message on what in the set-up is in the way
};

class RunError : public std::runtime_error {
 public:
  RunError(int number, const std::string& what) : std::runtime_error(what), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

struct ProgramEnd {
  int status;
};

// The error number for a failed system call's errno value.
int ErrorNumberFromErrno(int err);

// Throws RunError for errno value `err`, naming `what` (usually a path).
[[noreturn]] void ThrowErrno(int err, const std::string& what);

// What a host operation that can fail did: done, or failed with the
// system's error code. The code is taken where the system reports it and
// stays inside this value: code above the host asks what happened by the
// questions below and reports a failure by ThrowIoError.
class IoResult {
 public:
  IoResult() = default;  // done
  // The failure that the system's last call on this thread reported.
  static IoResult LastFailure();
  // The failure of a name created new that was taken already.
  static IoResult NameTakenFailure();
  // The failure of a write that the disk took only in part: the system's
  // reported failure, or a full disk when it reported none.
  static IoResult ShortWriteFailure();

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // The entry named did not exist.
  bool NotFound() const;
  // A directory on the way did not exist or is no directory.
  bool PathNotFound() const;
  // The name to create was taken already.
  bool NameTaken() const;
  // The two names lie on different file systems.
  bool CrossesDevices() const;
  // The file system gives no file a second name (a link).
  bool NoSecondNames() const;
  // The file system cannot force a directory onto the disk, or this
  // process may not open the directory to do it.
  bool DirectoryUnsyncable() const;
  // The system's error code of a failure (0 when done): for the host and
  // its reports.
  int code() const { return code_; }

 private:
  explicit IoResult(int code) : failed_(true), code_(code) {}
  bool failed_ = false;
  int code_ = 0;
};

// Throws RunError for the failure `result`, naming `what` (usually a
// path): the same error number and text as ThrowErrno with its code.
[[noreturn]] void ThrowIoError(IoResult result, const std::string& what);

}  // namespace vk
