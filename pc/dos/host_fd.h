// A host file descriptor that closes itself. Directories on the way to a
// DOS name are held as descriptors (shared, since a path and the entry found
// in it may name the same directory), so that every later call acts on what
// was checked and not on whatever a name leads to by then.
#pragma once
#include <unistd.h>

#include <memory>
#include <string>

namespace kvn {

class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  ~HostFd() { reset(); }
  HostFd(HostFd&& o) noexcept : fd_(o.release()) {}
  HostFd& operator=(HostFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// An open host directory inside a drive and its host path (the path is for
// messages and for the environment's own use, never for acting on).
struct HostDir {
  std::shared_ptr<HostFd> fd;
  std::string path;
  int get() const { return fd ? fd->get() : -1; }
};

}  // namespace kvn
