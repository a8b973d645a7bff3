// Coprocessor instructions in translated code: the region calls the
// handler of the instruction's fast form itself, with the instruction fixed
// at translation time, while the coprocessor uses its fast forms; otherwise
// it calls the general way, as the interpreter would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/cpu/fpu.h"
#include "pc/cpu/x64_emitter.h"

namespace kvn::jit {

// Whether the escape `op` (D8-DF) with second byte `modrm` has a fast form.
bool fpu_translatable(uint8_t op, uint8_t modrm);
// The bytes a memory form stores (0: none).
unsigned fpu_store_size(uint8_t op, uint8_t modrm);
// The call: the form's handler while the coprocessor's table in use is the
// fast one and the handler takes the instruction, else the general way,
// as Fpu::execute() goes; every register the region keeps in a
// caller-saved one is preserved. A memory form has the operand's offset in
// ecx and its segment in edx, both zero-extended.
void fpu_call(x64::Emitter& e, Fpu& fpu, uint8_t op, uint8_t modrm, uint16_t cs, uint16_t ip);

// Host code one escape may take at most: its call, and its share of a
// run's inline code with the ways out of that (a run that would take more
// is not made).
constexpr size_t kFpuCallBytes = 400, kFpuCodeBytes = 1600;

// One escape of a run.
struct FpuStep {
  uint8_t op, modrm;
  uint16_t ip;
  uint8_t seg;   // memory forms: the segment register (ES CS SS DS), override applied
  size_t index;  // the translator's number for it, handed back to `Operand`
};

// Escapes that follow one another in a straight stretch of a region (WAITs
// between them allowed), done by host x87 instructions in the region itself
// while the unit is held and nothing unusual turns up; the calls stay as
// the way out. The region's host code for a run:
//
//   check: the fast forms in use and the unit held (held here if it is
//     not), no guest register left on the host stack by earlier code (else
//     they are dropped), and for a run that looks at the host's flags, no
//     invalid, zero-divide or overflow flag up (else taken into the
//     guest's status and cleared);
//   the run's escapes inline, as far as the translator can follow the
//     host stack: which guest registers are on it and which of those the
//     guest's copy in memory lags behind, which registers are known empty;
//   the guest's copies, the count on the host stack and the instruction
//     pointers brought up to date, and on to the code after the run;
//   for each escape the call (fpu_call()), reached when the check fails, or
//     from the escape's inline code, with the guest's state brought up to
//     date as of that escape, when its operand or its registers are not
//     what the inline code takes (NaNs, infinities, denormals and
//     unnormals, empty or full registers, operands that wrap, stores into
//     translated code), or where a result of host arithmetic earlier in
//     the run meets another or a compare and the host raised a flag under
//     which it may be a NaN or an infinity.
//
// Guest values on the host stack are exact (the unit works in the guest's
// precision and rounding control), so leaving them there across the run's
// escapes and storing a register's copy only at the end gives the same
// results, flags and registers as the calls.
class FpuRun {
 public:
  // Emits ecx = the memory operand's offset (zero-extended) of the step
  // with that index, the operand's address noted as for any memory form;
  // nothing else but ecx changes.
  using Operand = std::function<void(size_t index)>;

  // At the first escape of a possible run: `steps` are it and the escapes
  // after it that the translator would take into the run. Emits the inline
  // code of as many of them as it can (possibly none) and returns that
  // count; the translator then emits the call of each of those escapes in
  // turn, with slow() before and after() after each.
  // `cs`: the region's CS.
  size_t begin(x64::Emitter& e, Fpu& fpu, uint16_t cs, const std::vector<FpuStep>& steps,
               const Operand& operand);
  bool active() const { return next_ < count_; }
  void slow(x64::Emitter& e);
  void after(x64::Emitter& e);

 private:
  struct Exit {
    uint8_t* ref;  // a rel32 field
    size_t step;
  };
  std::vector<Exit> exits_;
  uint8_t* start_ = nullptr;
  uint8_t* done_ = nullptr;  // the inline code's jump past the calls
  size_t count_ = 0, next_ = 0;
};

}  // namespace kvn::jit
