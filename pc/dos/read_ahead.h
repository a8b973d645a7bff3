// Bytes of a host file read ahead of a program's reads. Programs read files
// in small pieces (a run-time's 128-byte buffer, a record at a time), and a
// host read costs far more than the copy: a program that reads on from where
// it stopped gets one host read per block instead of one per call.
//
// What the block holds is what the file held when it was read; whoever
// changes the file's bytes (a write through any handle, a truncation) drops
// the blocks of every handle on it (Dos::drop_read_ahead).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace kvn {

class ReadAhead {
 public:
  static constexpr uint32_t kBlock = 8192;

  // Copies the part of [pos, pos + count) that the block holds from `pos`
  // on; returns how many bytes that was (0 when it holds no byte at pos).
  uint32_t take(uint32_t pos, uint8_t* out, uint32_t count) const;
  // Whether a read of `count` bytes at `pos` that the block cannot serve is
  // worth a block: the program reads on from where its last read ended, and
  // in pieces smaller than a block.
  bool worth_a_block(uint32_t pos, uint32_t count) const {
    return count < kBlock && pos == next_;
  }
  // Reads the block at `pos` from `fd`: the bytes read (0 at the end of the
  // file), or -1 with errno set.
  ssize_t fill(int fd, uint32_t pos);
  // Where the program's last read ended.
  void read_up_to(uint32_t pos) { next_ = pos; }
  bool holds_data() const { return length_ > 0; }
  void drop() { length_ = 0; }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t start_ = 0, length_ = 0;
  uint32_t next_ = 0;  // a file is read from its start first
};

}  // namespace kvn
