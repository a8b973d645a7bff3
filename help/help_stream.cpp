/*
 * Delivers a help file byte by byte from a small buffer that is refilled either from a host FILE
 * or through DOS calls. read(), length() and forward seeks all go through get(), which keeps pos_
 * in step with the bytes handed out. Both ways of opening close the previous file first and reset
 * position, buffer and end mark.
 */
#include "help/help_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvn {

bool HelpStream::open(const std::string& name) {
  close();
  if (pc_.dos_open(name, 0, handle_) != 0) return false;
  name_ = name;
  open_ = true;
  pos_ = 0;
  buf_len_ = buf_at_ = 0;
  at_end_ = false;
  return true;
}

bool HelpStream::open_host(const std::string& path) {
  close();
  // A directory or a device is no help file; opened without waiting, so
  // that a FIFO cannot hold kvn up before the check.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  std::FILE* f = nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(f = fdopen(fd, "rb"))) {
    ::close(fd);
    return false;
  }
  host_ = f;
  name_ = path;
  open_ = true;
  pos_ = 0;
  buf_len_ = buf_at_ = 0;
  at_end_ = false;
  return true;
}

bool HelpStream::reopen() {
  std::string name = name_;
  if (!host_) return open(name);
  std::rewind(host_);
  pos_ = 0;
  buf_len_ = buf_at_ = 0;
  at_end_ = false;
  return true;
}

void HelpStream::close() {
  // host_ tells which kind of file is open. name_ is kept, because reopen() needs it.
  if (open_ && host_) std::fclose(host_);
  else if (open_) pc_.dos_close(handle_);
  host_ = nullptr;
  open_ = false;
}

bool HelpStream::fill() {
  // Once the end is seen no further read is tried. The old buffer stays intact, so a short step
  // back from the end still works.
  if (!open_ || at_end_) return false;
  uint16_t got = 0;
  if (host_) {
    got = uint16_t(std::fread(buf_, 1, kBufferSize, host_));
    if (got == 0) {
      at_end_ = true;
      return false;
    }
  } else if (pc_.dos_read(handle_, buf_, kBufferSize, got) != 0 || got == 0) {
    at_end_ = true;
    return false;
  }
  buf_len_ = got;
  buf_at_ = 0;
  return true;
}

int HelpStream::get() {
  if (buf_at_ >= buf_len_ && !fill()) return -1;
  ++pos_;
  return buf_[buf_at_++];
}

uint32_t HelpStream::read(uint8_t* out, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    int c = get();
    if (c < 0) break;
    out[done++] = uint8_t(c);
  }
  return done;
}

void HelpStream::seek(uint32_t offset) {
  if (!open_) return;
  if (offset < pos_) {
    // Within the buffer the bytes are still at hand.
    uint32_t back = pos_ - offset;
    // At position 300 with buf_at_ 44, a seek to 260 goes back 40 and sets buf_at_ to 4; a seek to
    // 250 needs 50 and must start the file again.
    if (back <= uint32_t(buf_at_)) {
      buf_at_ -= int(back);
      pos_ = offset;
      return;
    }
    if (!reopen()) return;
  }
  while (pos_ < offset && get() >= 0) {
  }
}

uint32_t HelpStream::length() {
  uint32_t here = pos_;
  while (get() >= 0) {
  }
  // pos_ counts from the start of the file, so it is the length wherever the reading began.
  uint32_t len = pos_;
  seek(here);
  return len;
}

}  // namespace kvn
