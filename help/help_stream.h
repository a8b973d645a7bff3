// The help file as a buffered binary stream for page reads. The
// environment's DOS calls have no seek, so a seek backwards opens the file
// again and reads forward to the offset; help files are small, and a page is
// shown only on a key press. The help file installed with kvn is no DOS file
// at all: it is read from its host path, with the same buffering.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/platform.h"

namespace kvn {

class HelpStream {
 public:
  static constexpr int kBufferSize = 256;

  explicit HelpStream(Platform& pc) : pc_(pc) {}
  HelpStream(const HelpStream&) = delete;
  HelpStream& operator=(const HelpStream&) = delete;
  ~HelpStream() { close(); }

  // Opens `name` for binary reading; false when DOS refuses.
  bool open(const std::string& name);
  // Opens the host file at `path`, which must be a regular file.
  bool open_host(const std::string& path);
  void close();
  bool is_open() const { return open_; }

  // Next byte, or -1 at the end of the file (or on a read error).
  int get();
  // Moves to `offset`; beyond the end the stream is simply at its end.
  void seek(uint32_t offset);
  uint32_t position() const { return pos_; }
  // Reads up to n bytes; returns how many came.
  uint32_t read(uint8_t* out, uint32_t n);
  // The file's length in bytes (read through once; the position is kept).
  uint32_t length();

 private:
  bool fill();

  bool reopen();

  Platform& pc_;
  std::string name_;
  std::FILE* host_ = nullptr;  // the host file, when that is what is open
  uint16_t handle_ = 0;
  bool open_ = false;
  uint32_t pos_ = 0;        // offset of the next byte get() returns
  uint8_t buf_[kBufferSize] = {};
  int buf_len_ = 0, buf_at_ = 0;
  bool at_end_ = false;
};

}  // namespace kvn
