// The virtual PC's processor: an 8086 interpreter with an 8087 beside it.
//
// The machine owns one Cpu per virtual PC. It talks to the outside through
// CpuHooks: I/O ports, software interrupts the machine may take over, and
// host-call gates (the byte sequence FE F8 nn, an undefined form of the FE
// group on the 8086, which no real program uses) through which code in
// virtual memory hands control to C++.
//
// run() executes until its instruction budget is spent or something asks it
// to stop (request_stop, a gate that stops, HLT with interrupts masked).
#pragma once
#include <cstdint>

#include "pc/memory.h"

namespace kvn {

class Cpu;
class Fpu;

// Register numbers in the 8086's own encoding order.
enum Reg16 : uint8_t { AX, CX, DX, BX, SP, BP, SI, DI };
enum Reg8 : uint8_t { AL, CL, DL, BL, AH, CH, DH, BH };
enum SegReg : uint8_t { ES, CS, SS, DS };

namespace flags {
constexpr uint16_t CF = 0x0001, PF = 0x0004, AF = 0x0010, ZF = 0x0040, SF = 0x0080,
                   TF = 0x0100, IF = 0x0200, DF = 0x0400, OF = 0x0800;
}

class CpuHooks {
 public:
  virtual ~CpuHooks() = default;
  virtual uint8_t in8(uint16_t port) { return 0xFF; }
  virtual void out8(uint16_t port, uint8_t value) {}
  // INT n, INT 3 and INTO, before the processor vectors through the table.
  // Return true when the machine has done the work itself; the processor
  // then goes on after the INT instruction as if an IRET had returned.
  virtual bool software_interrupt(Cpu& cpu, uint8_t n) { return false; }
  // FE F8 nn was executed; IP already points past it.
  virtual void host_call(Cpu& cpu, uint8_t n) {}
};

enum class StopReason : uint8_t {
  kBudget,     // the instruction budget of run() was spent
  kRequested,  // request_stop() was called (from a hook or another thread)
  kHalted,     // HLT with interrupts disabled and nothing pending
};

class Cpu {
 public:
  explicit Cpu(Memory& memory);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  Memory& memory();
  Fpu& fpu();
  void set_hooks(CpuHooks* hooks);  // nullptr: ports read FFh, no gates

  // Power-on state: registers zero, CS:IP = FFFF:0000, flags 0xF002
  // (bits 12-15 read as ones on the 8086), FPU initialised.
  void reset();

  // Registers. 8-bit registers are the halves of AX..BX.
  uint16_t reg(Reg16 r) const;
  void set_reg(Reg16 r, uint16_t v);
  uint8_t reg8(Reg8 r) const;
  void set_reg8(Reg8 r, uint8_t v);
  uint16_t sreg(SegReg s) const;
  void set_sreg(SegReg s, uint16_t v);
  uint16_t ip() const;
  void set_ip(uint16_t v);
  uint16_t flags() const;  // as PUSHF would push them
  void set_flags(uint16_t v);
  bool flag(uint16_t mask) const { return (flags() & mask) != 0; }
  void set_flag(uint16_t mask, bool on) { set_flags(on ? (flags() | mask) : (flags() & ~mask)); }

  // Stack helpers for hooks that build or unwind frames (far calls, IRET).
  void push(uint16_t v);
  uint16_t pop();

  // Runs at most `budget` instructions (a REP string instruction counts one
  // per iteration). Returns why it stopped; executed() tells how far it got.
  StopReason run(uint64_t budget);
  void request_stop();
  uint64_t executed() const;  // instructions since reset()

  // A hardware interrupt request (timer, keyboard): taken before the next
  // instruction when IF is set, and it wakes a halted processor.
  void request_interrupt(uint8_t vector);
  bool halted() const;

  // Enters interrupt `n` as the processor would (push flags, CS, IP; clear
  // IF and TF; load the vector). Hooks use it to reflect an interrupt.
  void interrupt(uint8_t n);

 private:
  struct State;
  State* s_;
};

}  // namespace kvn
