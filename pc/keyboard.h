// The BIOS keyboard buffer: a ring of key words in the BIOS data area
// (0040:001E..003D, head at 001A, tail at 001C, bounds at 0080/0082).
// It lives in virtual memory because programs read and flush it directly;
// the run-time, for one, peeks at it for Ctrl-C before each character.
#pragma once
#include <cstdint>

#include "pc/console/front_end.h"
#include "pc/memory.h"

namespace kvn {

class BiosKeyboard {
 public:
  explicit BiosKeyboard(Memory& memory) : mem_(memory) {}

  void reset();  // empty ring at the standard place, no shift keys down
  bool push(KeyWord key);  // false when the ring is full
  int peek() const;        // the next key word, -1 when the ring is empty
  int pop();               // takes it out, -1 when the ring is empty
  bool empty() const { return peek() < 0; }
  void flush();
  uint8_t shift_flags() const;
  uint8_t shift_flags2() const;

 private:
  struct Ring { uint16_t start, end, head, tail; };
  // A program may have moved or damaged the ring; bounds that make no sense
  // fall back to the standard ones, so the ring never runs off.
  Ring ring() const;
  uint16_t next(const Ring& r, uint16_t p) const;

  Memory& mem_;
};

}  // namespace kvn
