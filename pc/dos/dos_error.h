// DOS error codes as INT 21h returns them in AX with the carry flag set. The
// C++ API returns the same numbers so that the environment reports exactly
// what a DOS program would see.
#pragma once
#include <cstdint>

namespace kvn {

enum class DosError : uint16_t {
  kNone = 0x00,
  kInvalidFunction = 0x01,
  kFileNotFound = 0x02,
  kPathNotFound = 0x03,
  kTooManyOpenFiles = 0x04,
  kAccessDenied = 0x05,
  kInvalidHandle = 0x06,
  kMemoryBlocksDestroyed = 0x07,
  kInsufficientMemory = 0x08,
  kInvalidBlock = 0x09,
  kBadEnvironment = 0x0A,
  kBadFormat = 0x0B,
  kInvalidAccess = 0x0C,
  kInvalidData = 0x0D,
  kInvalidDrive = 0x0F,
  kRemoveCurrentDirectory = 0x10,
  kNotSameDevice = 0x11,
  kNoMoreFiles = 0x12,
  kGeneralFailure = 0x1F,
  kSharingViolation = 0x20,
  kLockViolation = 0x21,
  kFileExists = 0x50,
};

inline bool dos_ok(DosError e) { return e == DosError::kNone; }

}  // namespace kvn
