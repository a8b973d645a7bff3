// The DOS memory-block chain in conventional memory. Each block is preceded
// by a one-paragraph header in virtual memory ('M', or 'Z' for the last;
// owner PSP, 0 when free; size in paragraphs), so programs that walk the
// chain see what they would under DOS, and a header a program overwrote is
// noticed as a destroyed chain rather than followed.
#pragma once
#include <cstdint>

#include "pc/dos/dos_error.h"
#include "pc/memory.h"

namespace kvn {

class MemoryChain {
 public:
  explicit MemoryChain(Memory& memory) : mem_(memory) {}

  // One free block from `first` (its header) up to `end` (exclusive).
  void init(uint16_t first, uint16_t end = 0xA000);
  bool initialised() const { return first_ != 0; }
  uint16_t first() const { return first_; }

  // Segments here are those of the data (header + 1), as INT 21h uses them.
  DosError alloc(uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest);
  DosError resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest);
  DosError free(uint16_t segment);
  void free_owned(uint16_t owner);
  DosError largest(uint16_t& paragraphs) const;
  // Size of an allocated block, 0 when `segment` is not one.
  uint16_t size_of(uint16_t segment) const;
  void set_owner(uint16_t segment, uint16_t owner);
  void set_name(uint16_t segment, const char* name8);
  DosError check() const;

 private:
  struct Header { uint16_t seg; uint8_t type; uint16_t owner, size; };
  bool read(uint16_t seg, Header& h) const;
  void write(const Header& h);
  DosError find(uint16_t segment, Header& h) const;
  void merge_free_from(uint16_t seg);

  Memory& mem_;
  uint16_t first_ = 0;
  uint16_t end_ = 0xA000;
};

}  // namespace kvn
