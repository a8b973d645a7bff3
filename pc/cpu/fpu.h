// The 8087 numeric coprocessor of the virtual PC.
//
// The processor decodes ESC (D8-DF) instructions, works out the operand
// address for memory forms and hands the instruction here; it executes
// synchronously, so WAIT has nothing to wait for. On an x86 host registers
// are held as host 80-bit extended values and the basic operations run on
// the host's x87 unit under the guest's precision and rounding control,
// which makes them bit-exact 8087 results (see fpu_host.h); elsewhere, or
// with KVN_SOFT_FPU, the same operations are done in software on the
// format's bits with the same results (fpu_soft.h).
//
// 8087 behaviour kept where later parts differ: projective or affine
// infinity by control bit 12 (FINIT leaves 03FFh: projective, interrupts
// disabled); every NaN operand signals an invalid operation; FXTRACT of a
// zero gives two zeros; FENI/FDISI drive the interrupt enable mask; the
// 14/94-byte real-mode environment and save images with 20-bit addresses
// and the 11-bit opcode; none of the later instructions.
//
// Exceptions: masked ones set their status bits and deliver the 8087's
// masked response (stack faults and invalid operations give the
// indefinite). An unmasked one also sets IR; for invalid operation, zero
// divide and denormal the destination and the stack stay as they were, as
// on the 8087, while overflow, underflow and precision deliver the masked
// response (a store to memory is not done on unmasked overflow or
// underflow). Nothing else happens: a PC routes the 8087's interrupt to NMI,
// and the machine may look at interrupt_request(), but the coprocessor goes
// on with the next instruction either way.
#pragma once
#include <cfloat>
#include <cstdint>

#include "pc/cpu/fpu_format.h"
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
  void execute(const FpuInstruction& in) {
    // The common forms straight to their handlers (see choose_forms()),
    // everything else and anything unusual the general way.
    const unsigned op = in.opcode - 0xD8u;
    if (op < 8) {
      const Form f = in.modrm < 0xC0 ? forms_->memory[op][(in.modrm >> 3) & 7]
                                     : forms_->registers[op][in.modrm & 0x3F];
      if (f && f(*s_, in)) return;
    }
    execute_general(in);
  }

  // While the processor runs, the host's arithmetic unit stays set up for
  // the guest from one instruction to the next (keep_host_unit(true)); it
  // must be given back before other host code runs (settle_host_unit(),
  // around hooks) and when the run ends (keep_host_unit(false)). Without
  // keep_host_unit(true) every instruction gives it back itself.
  void keep_host_unit(bool keep);
  void settle_host_unit();

  uint16_t status_word() const;
  uint16_t control_word() const;
  uint16_t tag_word() const;
  // ST(i): its bits, and on a host whose `long double` is the 80-bit
  // format, its value (tests and debugging).
  fpu_format::Extended st_bits(int i) const;
#if LDBL_MANT_DIG == 64
  long double st(int i) const;
#endif

  // The 8087's interrupt output: an unmasked exception is pending and the
  // interrupt enable mask (FDISI/FENI) lets it through. A PC wires this to
  // NMI; the coprocessor itself only reports it, and goes on executing.
  bool interrupt_request() const;

  // Internal state, shared by the files that implement the instruction
  // groups.
  struct State;

  // A handler of one instruction form. It returns false, having changed
  // nothing, when the instruction must go the general way.
  using Form = bool (*)(State& s, const FpuInstruction& in);
  // Handlers by escape opcode (low three bits) and reg field for the memory
  // forms, and by the low six bits of the second byte for the register
  // forms; nullptr where there is none.
  struct Forms {
    Form memory[8][8];
    Form registers[8][64];
  };

  // For translated code, which calls a form's handler itself with the
  // instruction fixed at translation time: the table in use (the handler
  // holds only while it is the fast one), that table, the state handlers
  // take, and the way execute() goes when a handler returns false.
  const Forms* const* forms_in_use() const { return &forms_; }
  static const Forms& fast_forms();
  State* state() { return s_; }
  static void general(Fpu* fpu, const FpuInstruction* in) { fpu->execute_general(*in); }

 private:
  void execute_general(const FpuInstruction& in);
  // The fast forms work with the host unit held, so only while the
  // processor runs, and only while every exception is masked (then no
  // instruction of theirs can end in an exception handler's view of the
  // coprocessor); otherwise a table without any.
  void choose_forms();

  State* s_;
  const Forms* forms_;
};

}  // namespace kvn
