#include "pc/dos/write_behind.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kvn {

bool WriteBehind::take(int fd, uint32_t pos, const uint8_t* src, uint32_t count,
                       uint32_t max_end) {
  if (cannot_reserve_ || count == 0 || count > kBuffer || pos != next_ || run_ < kRun)
    return false;
  if (length_ > 0 && (pos != start_ + length_ || length_ + count > kBuffer)) return false;
  uint32_t end = pos + count;
  if ((pos < reserved_start_ || end > reserved_end_) && !reserve(fd, pos, end, max_end))
    return false;
  if (bytes_.size() < kBuffer) bytes_.resize(kBuffer);
  if (length_ == 0) start_ = pos;
  std::memcpy(bytes_.data() + length_, src, count);
  length_ += count;
  return true;
}

bool WriteBehind::reserve(int fd, uint32_t pos, uint32_t end, uint32_t max_end) {
  // The host's limit on file sizes is one the write itself would meet.
  struct rlimit lim;
  if (::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
    max_end = uint32_t(std::min<uint64_t>(max_end, lim.rlim_cur));
  uint32_t chunk = std::clamp(pos / 2, kReserve, kMaxReserve);
  uint32_t until = uint32_t(std::min<uint64_t>(uint64_t(pos) + chunk, max_end));
  if (end > until) return false;
  int r;
#ifdef __EMSCRIPTEN__
  // The browser's file system has no reservation: writes go through at once.
  r = -1;
  errno = ENOSYS;
#else
  do {
    r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(pos), off_t(until - pos));
  } while (r != 0 && errno == EINTR);
#endif
  if (r != 0) {
    // No room (the caller's own write then gets the short count), or a file
    // system that cannot do it at all.
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == ENODEV || errno == EINVAL ||
        errno == ESPIPE)
      cannot_reserve_ = true;
    return false;
  }
  reserved_start_ = pos;
  reserved_end_ = until;
  reserved_any_ = true;
  return true;
}

bool WriteBehind::flush(int fd) {
  uint32_t done = 0;
  while (done < length_) {
    ssize_t n = ::pwrite(fd, bytes_.data() + done, length_ - done, off_t(start_) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += uint32_t(n);
  }
  bool all = done == length_;
  length_ = 0;
  return all;
}

void WriteBehind::give_back(int fd) {
  flush(fd);
  if (!reserved_any_) return;
  reserved_any_ = false;
  forget_reserved();
  // Cutting a file at its own length frees what lies allocated beyond it.
  struct stat st;
  if (::fstat(fd, &st) == 0) (void)::ftruncate(fd, st.st_size);
}

}  // namespace kvn
