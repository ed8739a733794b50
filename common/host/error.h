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

}  // namespace vk
