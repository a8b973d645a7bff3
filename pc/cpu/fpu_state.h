// The coprocessor's registers and the bookkeeping every instruction shares:
// the register stack with its tags, exception reporting with the 8087's
// masked and unmasked responses, and operand access in memory.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "pc/cpu/fpu.h"
#include "pc/cpu/fpu_format.h"
#include "pc/cpu/fpu_host.h"
#include "pc/memory.h"

namespace kvn {

namespace fpu_bits {
// Status word.
constexpr uint16_t kIE = 0x0001, kDE = 0x0002, kZE = 0x0004, kOE = 0x0008, kUE = 0x0010,
                   kPE = 0x0020, kIR = 0x0080, kC0 = 0x0100, kC1 = 0x0200, kC2 = 0x0400,
                   kC3 = 0x4000, kTop = 0x3800, kBusy = 0x8000;
constexpr uint16_t kExceptions = 0x003F;
constexpr uint16_t kConditions = kC0 | kC1 | kC2 | kC3;
// Control word.
constexpr uint16_t kIEM = 0x0080, kPrecision = 0x0300, kRounding = 0x0C00,
                   kAffine = 0x1000;
constexpr uint16_t kInitialControl = 0x03FF;
}  // namespace fpu_bits

struct Fpu::State {
  Memory* mem;
  fpu_format::Real reg[8];   // physical registers
  // kTagEmpty, or kTagValid for any register holding a value: which kind
  // of value only the tag word tells, and it works that out from the
  // register itself (tag_word()), so no instruction needs to.
  uint8_t tag[8];
  uint16_t cw;
  uint16_t sw;          // everything but TOP
  unsigned top;
  // The last non-control instruction (its CS:IP, opcode and second byte)
  // and the last memory operand's seg:off, kept as the processor gave them;
  // they become 20-bit addresses only when an environment is stored.
  FpuInstruction last;
  fpu_format::Real constant[7];
  // The host unit, held while the processor runs instructions of the fast
  // forms (fpu_fast.cpp); its flags belong to sw.
  fpu_host::Unit unit;
  bool running = false;  // the processor's run loop is on: keep the unit held

  void init();

  void note_memory_form(const FpuInstruction& in) { last = in; }
  void note_register_form(const FpuInstruction& in) {
    last.opcode = in.opcode;
    last.modrm = in.modrm;
    last.cs = in.cs;
    last.ip = in.ip;
  }
  uint32_t ip_address() const { return Memory::linear(last.cs, last.ip); }
  uint16_t opcode() const { return uint16_t((last.opcode & 7) << 8 | last.modrm); }
  uint32_t operand_address() const { return Memory::linear(last.seg, last.off); }
  // As an environment image gives them.
  void set_pointers(uint32_t ip_address, uint16_t opcode, uint32_t operand_address) {
    last = {uint8_t(0xD8 | (opcode >> 8 & 7)), uint8_t(opcode),
            uint16_t(operand_address >> 4 & 0xF000), uint16_t(operand_address),
            uint16_t(ip_address >> 4 & 0xF000), uint16_t(ip_address)};
  }

  // Takes the unit's flags into sw and gives the unit back, before anything
  // that uses the host unit in its own way or looks at sw as a whole.
  void settle() {
    if (unit.held()) sw |= unit.release();
  }

  unsigned phys(int i) const { return (top + unsigned(i)) & 7; }
  bool empty(int i) const { return tag[phys(i)] == fpu_format::kTagEmpty; }
  fpu_format::Real get(int i) const { return reg[phys(i)]; }
  void set(int i, fpu_format::Real v) {
    reg[phys(i)] = v;
    tag[phys(i)] = fpu_format::kTagValid;
  }
  uint16_t tag_word() const {
    uint16_t tw = 0;
    for (int p = 0; p < 8; ++p) {
      const unsigned t = tag[p] == fpu_format::kTagEmpty ? fpu_format::kTagEmpty
                                                         : fpu_format::tag_of(reg[p]);
      tw = uint16_t(tw | t << (2 * p));
    }
    return tw;
  }
  // Push without checks: callers have looked at ST(7) first.
  void push(fpu_format::Real v) {
    top = (top - 1) & 7;
    set(0, v);
  }
  void pop() {
    tag[top] = fpu_format::kTagEmpty;
    top = (top + 1) & 7;
  }

  // Callers have settled the unit (every instruction outside the fast
  // forms does, and so does the end of a run).
  uint16_t status() const { return uint16_t((sw & ~fpu_bits::kTop) | (top << 11)); }
  void set_status(uint16_t v) {
    sw = uint16_t(v & ~fpu_bits::kTop);
    top = (v >> 11) & 7;
  }
  void set_conditions(uint16_t c) {
    sw = uint16_t((sw & ~fpu_bits::kConditions) | (c & fpu_bits::kConditions));
  }
  bool affine() const { return (cw & fpu_bits::kAffine) != 0; }

  // The host unit's control word for this guest: the guest's precision and
  // rounding, every host exception masked. Precision 01 is reserved on the
  // 8087; it is taken as extended.
  uint16_t host_cw() const {
    uint16_t pc = cw & fpu_bits::kPrecision;
    if (pc == 0x0100) pc = 0x0300;
    return uint16_t(0x007F | pc | (cw & fpu_bits::kRounding));
  }

  // Records exceptions. Returns false when an unmasked invalid operation,
  // zero divide or denormal operand is among them: the 8087 then leaves the
  // destination and the stack as they were.
  bool raise(uint16_t ex) {
    ex &= fpu_bits::kExceptions;
    sw |= ex;
    const uint16_t unmasked = ex & ~cw & fpu_bits::kExceptions;
    if (unmasked) sw |= fpu_bits::kIR;
    return (unmasked & (fpu_bits::kIE | fpu_bits::kZE | fpu_bits::kDE)) == 0;
  }
  // Stores into memory are also held back by unmasked overflow and
  // underflow, since there is no wrapped exponent to put there.
  bool raise_for_store(uint16_t ex) {
    const bool ok = raise(ex);
    const uint16_t unmasked = ex & ~cw & (fpu_bits::kOE | fpu_bits::kUE);
    return ok && unmasked == 0;
  }

  // Masked stack fault: invalid operation. Returns whether to go on with
  // the indefinite in place of the missing operand or result.
  bool stack_fault() { return raise(fpu_bits::kIE); }
};

// A memory operand. The 8087 reads it byte after byte from seg:off, the
// offset wrapping inside the segment like every 8086 operand.
struct FpuOperand {
  Memory* mem;
  uint16_t seg, off;

  // The bytes in place when they neither wrap in the segment nor at 1 MiB.
  uint8_t* in_place(unsigned n) const {
    if (off > 0x10000u - n) return nullptr;
    const uint32_t a = (uint32_t(seg) << 4) + off;
    return a + n <= Memory::kSize ? mem->data() + a : nullptr;
  }
  void read(void* dst, unsigned n) const {
    auto* d = static_cast<uint8_t*>(dst);
    if (const uint8_t* p = in_place(n)) {
      std::memcpy(d, p, n);
      return;
    }
    for (unsigned i = 0; i < n; ++i) d[i] = mem->read8(seg, uint16_t(off + i));
  }
  void write(const void* src, unsigned n) const {
    auto* s = static_cast<const uint8_t*>(src);
    if (uint8_t* p = in_place(n)) {
      std::memcpy(p, s, n);
      return;
    }
    for (unsigned i = 0; i < n; ++i) mem->write8(seg, uint16_t(off + i), s[i]);
  }
  uint16_t read16() const { return mem->read16(seg, off); }
  void write16(uint16_t v) const { mem->write16(seg, off, v); }
  FpuOperand at(unsigned delta) const { return {mem, seg, uint16_t(off + delta)}; }
};

// The instruction groups, one file each.
namespace fpu_ops {
// The common forms with the host unit held (fpu_fast.cpp); none in a
// build without a host unit.
extern const Fpu::Forms kFastForms;

// Arithmetic with ST and another operand. `kind` is the reg field of the
// D8 forms: 0 add, 1 mul, 4 sub, 5 subr, 6 div, 7 divr (dest op other).
fpu_format::Real arith(Fpu::State& s, int kind, fpu_format::Real dest, fpu_format::Real other, uint16_t& ex);
void arith_st(Fpu::State& s, int kind, int dest, int other, bool pop);
void arith_mem(Fpu::State& s, int kind, fpu_format::Real operand);
// Compares ST with an operand and sets C3 C2 C0; pops 0, 1 or 2.
void compare_st(Fpu::State& s, int other, int pops);
void compare_mem(Fpu::State& s, fpu_format::Real operand, int pops);
void ftst(Fpu::State& s);
void fxam(Fpu::State& s);

// Loads and stores.
void load(Fpu::State& s, fpu_format::Real v, uint16_t ex);
void fld_st(Fpu::State& s, int i);
void fst_st(Fpu::State& s, int i, bool pop);
void fxch(Fpu::State& s, int i);
void load_memory(Fpu::State& s, int format, const FpuOperand& m);
void store_memory(Fpu::State& s, int format, const FpuOperand& m, bool pop);
void fbld(Fpu::State& s, const FpuOperand& m);
void fbstp(Fpu::State& s, const FpuOperand& m);
void push_checked(Fpu::State& s, fpu_format::Real v);
void unary(Fpu::State& s, uint8_t modrm);  // D9 E0..FF

// Transcendental and other one-register instructions.
void f2xm1(Fpu::State& s);
void fyl2x(Fpu::State& s);
void fyl2xp1(Fpu::State& s);
void fptan(Fpu::State& s);
void fpatan(Fpu::State& s);
void fxtract(Fpu::State& s);
void fprem(Fpu::State& s);
void fsqrt(Fpu::State& s);
void frndint(Fpu::State& s);
void fscale(Fpu::State& s);

// Control.
void fstenv(Fpu::State& s, const FpuOperand& m);
void fldenv(Fpu::State& s, const FpuOperand& m);
void fsave(Fpu::State& s, const FpuOperand& m);
void frstor(Fpu::State& s, const FpuOperand& m);
void fldcw(Fpu::State& s, uint16_t cw);
}  // namespace fpu_ops

// Memory operand formats of load_memory and store_memory.
enum FpuFormat : int { kSingle, kDouble, kExtended, kInt16, kInt32, kInt64 };

}  // namespace kvn
