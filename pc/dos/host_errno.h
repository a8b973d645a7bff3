// A failed host call as DOS would report it.
#pragma once
#include <cerrno>

#include "pc/dos/dos_error.h"

namespace kvn {

inline DosError from_errno(int err, DosError otherwise = DosError::kAccessDenied) {
  switch (err) {
    case ENOENT: return DosError::kFileNotFound;
    case ENOTDIR: return DosError::kPathNotFound;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ELOOP: case ETXTBSY: case EEXIST:
      return DosError::kAccessDenied;
    case EMFILE: case ENFILE: return DosError::kTooManyOpenFiles;
    default: return otherwise;
  }
}

}  // namespace kvn
