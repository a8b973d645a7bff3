#include "pc/gates.h"

namespace kvn {

std::optional<Gates::Gate> Gates::allocate(Callback callback, Tail tail) {
  for (int n = 0; n < kCount; ++n) {
    if (callbacks_[n]) continue;
    callbacks_[n] = std::move(callback);
    uint16_t off = stub_offset(uint8_t(n));
    const uint8_t stub[4] = {0xFE, 0xF8, uint8_t(n), uint8_t(tail)};
    mem_.write_block(Memory::linear(kSegment, off), stub, 4);
    return Gate{uint8_t(n), kSegment, off};
  }
  return std::nullopt;
}

void Gates::release(uint8_t number) {
  callbacks_[number] = nullptr;
  // A stale far pointer to the stub now finds a plain return.
  const uint8_t stub[4] = {0x90, 0x90, 0x90, 0xCB};
  mem_.write_block(Memory::linear(kSegment, stub_offset(number)), stub, 4);
}

bool Gates::call(uint8_t number, Cpu& cpu) {
  auto& cb = callbacks_[number];
  if (!cb) return false;
  // Copy first: the callback may release or reallocate its own gate.
  Callback run = cb;
  run(cpu);
  return true;
}

}  // namespace kvn
