// Bytes a program has written that DOS holds before they go to the host
// file, so that a run of small writes costs one host write per buffer.
//
// A write is held only where the host has already given the file the space
// for it (reserved ahead, beyond the file's end, without changing its size),
// so that a full disk or the host's file-size limit still gives the short
// count at the call that meets it, as DOS reports it. A file system that
// cannot reserve space gets every write straight away.
//
// What is held is no more than DOS's own sector buffers hold, and DOS writes
// it out whenever anything else could look at the file (Dos::flush_writes):
// a read or a size through any handle, a close, a path call, the end of the
// program or of the run, and every timer tick.
#pragma once
#include <cstdint>
#include <vector>

namespace kvn {

class WriteBehind {
 public:
  static constexpr uint32_t kBuffer = 4096;
  // Space is reserved from the write on, at least kReserve and up to half
  // the file's length so far (at most kMaxReserve): few reservations, and
  // few pieces of the file on the disk.
  static constexpr uint32_t kReserve = 65536, kMaxReserve = 1 << 20;

  // Holds the write of `count` bytes at `pos` when it goes on a run of
  // writes one after the other, fits the buffer and lies in reserved space;
  // false leaves everything as it was, and the caller writes it itself
  // (after flush(), so that the file gets the bytes in the program's order).
  // Writes here and there (records), and the first few of a file, go
  // straight to the host: reserving space and giving it back would cost
  // them more than it saves.
  bool take(int fd, uint32_t pos, const uint8_t* src, uint32_t count, uint32_t max_end);
  // The program wrote [pos, end) through this handle.
  void wrote(uint32_t pos, uint32_t end) {
    run_ = pos == next_ ? run_ + 1 : 1;
    next_ = end;
  }
  // Writes out what is held; false when the host took less than all of it.
  bool flush(int fd);
  bool pending() const { return length_ > 0; }
  // The file was cut: the space reserved beyond its new end is gone.
  void forget_reserved() { reserved_end_ = reserved_start_ = 0; }
  // Gives back the space reserved beyond the file's end (held bytes are
  // written first). This touches the file's modification time.
  void give_back(int fd);

 private:
  bool reserve(int fd, uint32_t pos, uint32_t end, uint32_t max_end);

  std::vector<uint8_t> bytes_;
  uint32_t start_ = 0, length_ = 0;
  uint32_t reserved_start_ = 0, reserved_end_ = 0;  // space the host gave
  static constexpr uint32_t kRun = 4;  // writes in a row before any is held
  uint32_t next_ = 0, run_ = 0;        // where the last write ended; how many in a row
  bool reserved_any_ = false;     // some space beyond the end may be left to give back
  bool cannot_reserve_ = false;   // the host's file system has no such call
};

}  // namespace kvn
