/*
 * Keeps one block of a file, which fill() loads and take() copies from, possibly giving fewer
 * bytes than asked.
 */
#include "pc/dos/read_ahead.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvn {

uint32_t ReadAhead::take(uint32_t pos, uint8_t* out, uint32_t count) const {
  if (length_ == 0 || pos < start_ || pos - start_ >= length_) return 0;
  uint32_t n = std::min(count, length_ - (pos - start_));
  std::memcpy(out, bytes_.data() + (pos - start_), n);
  return n;
}

ssize_t ReadAhead::fill(int fd, uint32_t pos) {
  bytes_.resize(kBlock);
  // Emptied first, so a failed read or the end of the file leaves no old bytes to serve.
  length_ = 0;
  ssize_t n;
  do {
    n = ::pread(fd, bytes_.data(), kBlock, off_t(pos));
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    start_ = pos;
    length_ = uint32_t(n);
  }
  return n;
}

}  // namespace kvn
