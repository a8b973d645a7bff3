// The host calls on resolved names. Each acts through the directory
// descriptors the resolution opened and never follows a link itself; a file
// is opened without blocking, its type checked on the descriptor, and only
// then used, so that a fifo or device swapped in meanwhile is refused
// rather than waited on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pc/dos/drive_map.h"
#include "pc/dos/host_errno.h"

namespace kvn {

namespace {

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A regular file, and when it is to be written one whose data no other
// directory entry (perhaps outside the drive) shares.
DosError check_opened(int fd, bool writes) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return DosError::kAccessDenied;
  if (writes && st.st_nlink > 1) return DosError::kAccessDenied;
  int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) return DosError::kAccessDenied;
  return DosError::kNone;
}

}  // namespace

DosError DriveMap::open_existing(const HostTarget& t, int access, bool writes, HostFd& out) const {
  if (t.entry.is_dir) return DosError::kAccessDenied;
  HostFd fd(::openat(t.target_dir.get(), t.target_name.c_str(), access | kOpenFlags));
  if (!fd) return from_errno(errno);
  if (DosError e = check_opened(fd.get(), writes); e != DosError::kNone) return e;
  out = std::move(fd);
  return DosError::kNone;
}

DosError DriveMap::open_new(const HostTarget& t, int access, bool read_only, HostFd& out) const {
  if (t.hidden) return DosError::kAccessDenied;
  HostFd fd(::openat(t.dir.get(), t.name.c_str(), access | O_CREAT | O_EXCL | kOpenFlags,
                     read_only ? 0444 : 0666));
  if (!fd) {
    // Someone else made the name meanwhile: look at the directory afresh.
    if (errno == EEXIST) {
      index_.forget(t.dir.get());
      return DosError::kFileExists;
    }
    return from_errno(errno);
  }
  index_.added(t.dir.get(), t.name);
  if (DosError e = check_opened(fd.get(), true); e != DosError::kNone) return e;
  out = std::move(fd);
  return DosError::kNone;
}

DosError DriveMap::open_file(const HostTarget& t, Open how, bool read_only_new, HostFd& out) const {
  switch (how) {
    case Open::kRead:
    case Open::kWrite:
    case Open::kReadWrite: {
      if (!t.exists) return DosError::kFileNotFound;
      int access = how == Open::kRead ? O_RDONLY : how == Open::kWrite ? O_WRONLY : O_RDWR;
      if (how != Open::kRead && t.entry.read_only) return DosError::kAccessDenied;
      return open_existing(t, access, how != Open::kRead, out);
    }
    case Open::kAppend:
      if (!t.exists) return open_new(t, O_WRONLY | O_APPEND, false, out);
      if (t.entry.read_only) return DosError::kAccessDenied;
      return open_existing(t, O_WRONLY | O_APPEND, true, out);
    case Open::kCreate: {
      if (!t.exists) return open_new(t, O_RDWR, read_only_new, out);
      if (t.entry.read_only) return DosError::kAccessDenied;
      // Emptied only once the descriptor shows a file that may be written.
      if (DosError e = open_existing(t, O_RDWR, true, out); e != DosError::kNone) return e;
      if (::ftruncate(out.get(), 0) != 0) {
        out.reset();
        return from_errno(errno);
      }
      return DosError::kNone;
    }
    case Open::kCreateNew:
      if (t.exists) return DosError::kFileExists;
      return open_new(t, O_RDWR, read_only_new, out);
  }
  return DosError::kAccessDenied;
}

DosError DriveMap::remove_file(const HostTarget& t) const {
  // The directory entry itself goes, never what a link leads to.
  if (::unlinkat(t.dir.get(), t.name.c_str(), 0) != 0) return from_errno(errno);
  index_.removed(t.dir.get(), t.name);
  return DosError::kNone;
}

DosError DriveMap::rename(const HostTarget& from, const HostTarget& to,
                          const std::string& new_name, bool replace) const {
  if (to.hidden || (to.exists && !replace)) return DosError::kAccessDenied;
  if (replace && to.exists) {
    if (::renameat(from.dir.get(), from.name.c_str(), to.dir.get(), new_name.c_str()) != 0)
      return from_errno(errno);
    // Rare (a save): read both directories again rather than work out
    // whether the two names were one.
    index_.forget(from.dir.get());
    index_.forget(to.dir.get());
    return DosError::kNone;
  }
#ifdef RENAME_NOREPLACE
  int r = ::renameat2(from.dir.get(), from.name.c_str(), to.dir.get(), new_name.c_str(),
                      RENAME_NOREPLACE);
#else
  // No such call (the web build's file system, where no other process can
  // slip a name in between): the target was seen not to exist just now.
  int r = ::renameat(from.dir.get(), from.name.c_str(), to.dir.get(), new_name.c_str());
#endif
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace form: a new link cannot replace
    // anything either; a directory falls back to the plain call.
    struct stat st;
    if (::fstatat(from.dir.get(), from.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
      r = ::renameat(from.dir.get(), from.name.c_str(), to.dir.get(), new_name.c_str());
    } else if ((r = ::linkat(from.dir.get(), from.name.c_str(), to.dir.get(), new_name.c_str(), 0)) ==
               0) {
      ::unlinkat(from.dir.get(), from.name.c_str(), 0);
    }
  }
  if (r != 0) return from_errno(errno);
  index_.removed(from.dir.get(), from.name);
  index_.added(to.dir.get(), new_name);
  return DosError::kNone;
}

DosError DriveMap::make_dir(const HostTarget& t) const {
  if (t.exists || t.hidden) return DosError::kAccessDenied;
  if (::mkdirat(t.dir.get(), t.name.c_str(), 0777) != 0)
    return errno == ENOENT ? DosError::kPathNotFound : DosError::kAccessDenied;
  index_.added(t.dir.get(), t.name);
  return DosError::kNone;
}

DosError DriveMap::remove_dir(const HostTarget& t) const {
  if (::unlinkat(t.target_dir.get(), t.target_name.c_str(), AT_REMOVEDIR) != 0)
    return DosError::kAccessDenied;
  index_.removed(t.target_dir.get(), t.target_name);
  return DosError::kNone;
}

DosError DriveMap::set_read_only(const HostTarget& t, bool read_only) const {
  // O_PATH opens even a file we may not read; the mode is then changed on
  // that very inode through its /proc name.
  HostFd fd(::openat(t.target_dir.get(), t.target_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return from_errno(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return from_errno(errno);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return DosError::kAccessDenied;
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) return DosError::kAccessDenied;
  mode_t m = st.st_mode & 07777;
  m = read_only ? (m & ~mode_t(0222)) : (m | 0200);
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd.get());
  if (::chmod(proc, m) == 0) return DosError::kNone;
  if (errno != ENOENT) return from_errno(errno);
  // No /proc: a descriptor that can be read will do.
  HostFd rd(::openat(t.target_dir.get(), t.target_name.c_str(), O_RDONLY | kOpenFlags));
  struct stat again;
  if (!rd || ::fstat(rd.get(), &again) != 0 || again.st_ino != st.st_ino || again.st_dev != st.st_dev)
    return DosError::kAccessDenied;
  if (::fchmod(rd.get(), m) != 0) return from_errno(errno);
  return DosError::kNone;
}

}  // namespace kvn
