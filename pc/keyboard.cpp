/*
 * Keeps the key ring wholly in the machine's memory: each ring operation rereads the pointers
 * through ring(), works on that checked copy and writes back what it moves. Keys leave at the head
 * and enter at the tail; equal pointers mean an empty ring.
 */
#include "pc/keyboard.h"

#include "pc/bios_data.h"

namespace kvn {

void BiosKeyboard::reset() {
  mem_.write16(bda::addr(bda::kKeyBufferStart), bda::kKeyBuffer);
  mem_.write16(bda::addr(bda::kKeyBufferLimit), bda::kKeyBufferEnd);
  // Comes after the bounds, because flush() takes the start from them through ring().
  flush();
  mem_.write8(bda::addr(bda::kShiftFlags), 0);
  mem_.write8(bda::addr(bda::kShiftFlags2), 0);
}

BiosKeyboard::Ring BiosKeyboard::ring() const {
  Ring r{mem_.read16(bda::addr(bda::kKeyBufferStart)), mem_.read16(bda::addr(bda::kKeyBufferLimit)),
         mem_.read16(bda::addr(bda::kKeyHead)), mem_.read16(bda::addr(bda::kKeyTail))};
  bool sane = r.start < r.end && r.end - r.start >= 4 && (r.end - r.start) % 2 == 0;
  if (!sane) {
    r.start = bda::kKeyBuffer;
    r.end = bda::kKeyBufferEnd;
  }
  auto inside = [&](uint16_t p) { return p >= r.start && p < r.end && (p - r.start) % 2 == 0; };
  // One bad pointer empties the ring, so keys still in it are dropped.
  if (!inside(r.head) || !inside(r.tail)) r.head = r.tail = r.start;
  return r;
}

uint16_t BiosKeyboard::next(const Ring& r, uint16_t p) const {
  p = uint16_t(p + 2);
  // With the standard bounds 3Ch steps to 3Eh, the end, and so wraps to 1Eh.
  return p >= r.end ? r.start : p;
}

bool BiosKeyboard::push(KeyWord key) {
  Ring r = ring();
  uint16_t t = next(r, r.tail);
  // Filling the last slot would make the pointers equal, which means empty.
  if (t == r.head) return false;
  mem_.write16(bda::kSegment, r.tail, key);
  mem_.write16(bda::addr(bda::kKeyTail), t);
  mem_.write16(bda::addr(bda::kKeyHead), r.head);  // in case ring() repaired it
  return true;
}

int BiosKeyboard::peek() const {
  Ring r = ring();
  if (r.head == r.tail) return -1;
  return mem_.read16(bda::kSegment, r.head);
}

int BiosKeyboard::pop() {
  Ring r = ring();
  if (r.head == r.tail) return -1;
  int key = mem_.read16(bda::kSegment, r.head);
  // A repaired ring is empty and has returned above, so the stored tail stands.
  mem_.write16(bda::addr(bda::kKeyHead), next(r, r.head));
  return key;
}

void BiosKeyboard::flush() {
  uint16_t start = ring().start;
  mem_.write16(bda::addr(bda::kKeyHead), start);
  mem_.write16(bda::addr(bda::kKeyTail), start);
}

uint8_t BiosKeyboard::shift_flags() const { return mem_.read8(bda::addr(bda::kShiftFlags)); }
uint8_t BiosKeyboard::shift_flags2() const { return mem_.read8(bda::addr(bda::kShiftFlags2)); }

}  // namespace kvn
