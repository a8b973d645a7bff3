// Host-call gates: the bytes FE F8 nn in the virtual PC's memory hand control
// to a C++ callback when the processor reaches them (see pc/cpu/cpu.h).
//
// Each gate has a four-byte stub in segment F000h, the machine's ROM:
// FE F8 nn followed by a tail byte that decides where the processor goes if
// the callback leaves CS:IP alone: RETF for an entry reached by a far call,
// IRET for an interrupt handler, HLT for an entry that must never fall
// through. A callback may instead set CS:IP (and SS:SP) wherever control is
// to go on.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/memory.h"

namespace kvn {

class Cpu;

class Gates {
 public:
  static constexpr uint16_t kSegment = 0xF000;
  static constexpr uint16_t kFirstStub = 0x0100;  // stubs of gates 0..255 follow
  static constexpr int kCount = 256;

  using Callback = std::function<void(Cpu&)>;
  enum class Tail : uint8_t { kRetFar = 0xCB, kRetNear = 0xC3, kIret = 0xCF, kHalt = 0xF4 };
  struct Gate {
    uint8_t number;
    uint16_t segment, offset;  // where the stub lies: call or jump here
  };

  explicit Gates(Memory& memory) : mem_(memory) {}

  // None when all 256 gates are taken.
  std::optional<Gate> allocate(Callback callback, Tail tail = Tail::kRetFar);
  void release(uint8_t number);
  // Runs gate `number`'s callback; false when there is no such gate (the
  // processor then simply goes on after the three bytes).
  bool call(uint8_t number, Cpu& cpu);

  static uint16_t stub_offset(uint8_t number) { return uint16_t(kFirstStub + 4 * number); }

 private:
  Memory& mem_;
  std::array<Callback, kCount> callbacks_{};
};

}  // namespace kvn
