// The 8087 numeric coprocessor of the virtual PC.
//
// The processor decodes ESC (D8-DF) instructions, works out the operand
// address for memory forms and hands the instruction here. Registers are
// held as host 80-bit extended values so that 8087 arithmetic is exact.
#pragma once
#include <cstdint>

#include "pc/memory.h"

namespace kvn {

struct FpuInstruction {
  uint8_t opcode;   // D8..DF
  uint8_t modrm;    // the byte after it
  uint16_t seg;     // operand segment (override applied), memory forms only
  uint16_t off;     // operand offset, memory forms only
  uint16_t cs, ip;  // address of the instruction itself (for FSTENV/FSAVE)
};

class Fpu {
 public:
  explicit Fpu(Memory& memory);
  ~Fpu();
  Fpu(const Fpu&) = delete;
  Fpu& operator=(const Fpu&) = delete;

  void reset();  // FINIT state
  void execute(const FpuInstruction& in);

  uint16_t status_word() const;
  uint16_t control_word() const;
  uint16_t tag_word() const;
  // ST(i) as a host extended value (tests and debugging).
  long double st(int i) const;

  // The 8087's interrupt output: an unmasked exception is pending and the
  // interrupt enable mask (FDISI/FENI) lets it through. A PC wires this to
  // NMI; the coprocessor itself only reports it, and goes on executing.
  bool interrupt_request() const;

  // Internal state, shared by the files that implement the instruction
  // groups.
  struct State;

 private:
  State* s_;
};

}  // namespace kvn
