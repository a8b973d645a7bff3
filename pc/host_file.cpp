/*
 * Opens first and then checks the descriptor, so the file tested is the one that gets read.
 */
#include "pc/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvn {

std::FILE* open_regular_file(const char* path, const char*& why) {
  // O_NONBLOCK keeps a fifo with no writer from blocking the open; it is cleared before the stream
  // is made.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot open the file";
    return nullptr;
  }
  struct stat st;
  int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    why = "not a regular file";
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    why = "cannot open the file";
  }
  return f;
}

}  // namespace kvn
