// Decoding of the escape instructions D8-DF into the coprocessor's
// operations, and the few that are only register bookkeeping.
//
// Encodings the 8087 does not have (the later parts' FUCOM, FSTSW AX,
// FSIN and the like, and the reserved memory forms) do nothing at all:
// they neither touch memory nor the registers, so that any byte sequence is
// harmless. The aliases that the 8087's decoder lets through (FSTP at
// D9 D8+i, FCOM/FCOMP at DC D0/D8+i, FXCH at DD C8+i and DF C8+i, FCOMP at
// DE D0+i, FSTP at DF D0/D8+i, FFREE-and-pop at DF C0+i) act like the forms
// they stand for.
#include "pc/cpu/fpu.h"

#include <cassert>
#include <cstring>

#include "pc/cpu/fpu_host.h"
#include "pc/cpu/fpu_state.h"

namespace kvn {

using namespace fpu_bits;
using fpu_format::kTagEmpty;

void Fpu::State::init() {
  settle();
  cw = kInitialControl;
  sw = 0;
  top = 0;
  for (int i = 0; i < 8; ++i) {
    reg[i] = fpu_format::zero();
    tag[i] = kTagEmpty;
  }
  last = {0xD8, 0, 0, 0, 0, 0};
}

namespace {

// For a coprocessor that is not held, or has an exception unmasked.
constexpr Fpu::Forms kGeneralOnly{};

}  // namespace

Fpu::Fpu(Memory& memory) : s_(new State{}), forms_(&kGeneralOnly) {
  s_->mem = &memory;
  fpu_host::constants(s_->constant);
  s_->init();
}

const Fpu::Forms& Fpu::fast_forms() { return fpu_ops::kFastForms; }

void Fpu::choose_forms() {
  const bool fast = s_->running && (s_->cw & kExceptions) == kExceptions;
  // Only the fast forms hold the unit, and whatever leaves them gives it
  // back first; translated code takes a held unit to mean they are in use.
  assert(fast || !s_->unit.held());
  forms_ = fast ? &fpu_ops::kFastForms : &kGeneralOnly;
}

Fpu::~Fpu() {
  s_->settle();
  delete s_;
}

void Fpu::keep_host_unit(bool keep) {
  s_->running = keep;
  if (!keep) s_->settle();
  choose_forms();
}

void Fpu::settle_host_unit() { s_->settle(); }

void Fpu::reset() {
  s_->init();
  choose_forms();
}

uint16_t Fpu::status_word() const { return s_->status(); }
uint16_t Fpu::control_word() const { return s_->cw; }

uint16_t Fpu::tag_word() const { return s_->tag_word(); }

fpu_format::Extended Fpu::st_bits(int i) const { return fpu_format::bits_of(s_->get(i & 7)); }

#if LDBL_MANT_DIG == 64
long double Fpu::st(int i) const {
  const fpu_format::Extended e = st_bits(i);
  long double v = 0;
  std::memcpy(&v, &e.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &e.sign_exponent, 2);
  return v;
}
#endif

bool Fpu::interrupt_request() const {
  return (s_->sw & kIR) != 0 && (s_->cw & kIEM) == 0;
}

namespace {

// Instructions that cannot fault keep the pointers of the last one that
// could, so that an exception handler finds the failing instruction.
bool is_control(uint8_t op, uint8_t modrm) {
  const int reg = (modrm >> 3) & 7;
  if (modrm < 0xC0) {
    if (op == 1) return reg >= 4;                            // FLDENV FLDCW FSTENV FSTCW
    if (op == 5) return reg == 4 || reg == 6 || reg == 7;    // FRSTOR FSAVE FSTSW
    return false;
  }
  return op == 3 && modrm >= 0xE0 && modrm <= 0xE4;  // FENI FDISI FCLEX FINIT FSETPM
}

void execute_memory(Fpu::State& s, uint8_t op, int reg, const FpuOperand& m) {
  using namespace fpu_ops;
  uint8_t raw[8];
  switch (op) {
    case 0: {  // D8: short real arithmetic
      m.read(raw, 4);
      uint32_t b = uint32_t(raw[0] | raw[1] << 8 | raw[2] << 16) | uint32_t(raw[3]) << 24;
      bool denormal;
      const fpu_format::Real v = fpu_format::from_single(b, denormal);
      if (denormal && !s.raise(kDE)) return;
      if (reg == 2 || reg == 3) return compare_mem(s, v, reg - 2);
      return arith_mem(s, reg, v);
    }
    case 4: {  // DC: long real arithmetic
      m.read(raw, 8);
      uint64_t b = 0;
      for (int i = 7; i >= 0; --i) b = b << 8 | raw[i];
      bool denormal;
      const fpu_format::Real v = fpu_format::from_double(b, denormal);
      if (denormal && !s.raise(kDE)) return;
      if (reg == 2 || reg == 3) return compare_mem(s, v, reg - 2);
      return arith_mem(s, reg, v);
    }
    case 2:    // DA: short integer arithmetic
    case 6: {  // DE: word integer arithmetic
      fpu_format::Real v;
      if (op == 2) {
        m.read(raw, 4);
        v = fpu_format::from_integer(
            int32_t(uint32_t(raw[0] | raw[1] << 8 | raw[2] << 16) | uint32_t(raw[3]) << 24));
      } else {
        v = fpu_format::from_integer(int16_t(m.read16()));
      }
      if (reg == 2 || reg == 3) return compare_mem(s, v, reg - 2);
      return arith_mem(s, reg, v);
    }
    case 1:  // D9
      switch (reg) {
        case 0: return load_memory(s, kSingle, m);
        case 2: return store_memory(s, kSingle, m, false);
        case 3: return store_memory(s, kSingle, m, true);
        case 4: return fldenv(s, m);
        case 5: return fldcw(s, m.read16());
        case 6: return fstenv(s, m);
        case 7: return m.write16(s.cw);
      }
      return;
    case 3:  // DB
      switch (reg) {
        case 0: return load_memory(s, kInt32, m);
        case 2: return store_memory(s, kInt32, m, false);
        case 3: return store_memory(s, kInt32, m, true);
        case 5: return load_memory(s, kExtended, m);
        case 7: return store_memory(s, kExtended, m, true);
      }
      return;
    case 5:  // DD
      switch (reg) {
        case 0: return load_memory(s, kDouble, m);
        case 2: return store_memory(s, kDouble, m, false);
        case 3: return store_memory(s, kDouble, m, true);
        case 4: return frstor(s, m);
        case 6: return fsave(s, m);
        case 7: return m.write16(s.status());
      }
      return;
    case 7:  // DF
      switch (reg) {
        case 0: return load_memory(s, kInt16, m);
        case 2: return store_memory(s, kInt16, m, false);
        case 3: return store_memory(s, kInt16, m, true);
        case 4: return fbld(s, m);
        case 5: return load_memory(s, kInt64, m);
        case 6: return fbstp(s, m);
        case 7: return store_memory(s, kInt64, m, true);
      }
      return;
  }
}

void execute_register(Fpu::State& s, uint8_t op, int reg, int i, uint8_t modrm) {
  using namespace fpu_ops;
  switch (op) {
    case 0:  // D8: ST = ST op ST(i), compares
      if (reg == 2 || reg == 3) return compare_st(s, i, reg - 2);
      return arith_st(s, reg, 0, i, false);
    case 1:  // D9
      switch (reg) {
        case 0: return fld_st(s, i);
        case 1: return fxch(s, i);
        case 2: return;  // FNOP and reserved
        case 3: return fst_st(s, i, true);
        default: return unary(s, modrm);
      }
    case 3:  // DB
      switch (modrm) {
        case 0xE0: s.cw &= uint16_t(~kIEM); return;  // FENI
        case 0xE1: s.cw |= kIEM; return;             // FDISI
        case 0xE2: s.sw &= uint16_t(~(kExceptions | kIR | kBusy)); return;  // FCLEX
        case 0xE3: s.init(); return;                 // FINIT
      }
      return;
    case 4:  // DC: ST(i) = ST(i) op ST; the reversed pairs swap their codes
      if (reg == 2 || reg == 3) return compare_st(s, i, reg - 2);
      return arith_st(s, reg >= 4 ? reg ^ 1 : reg, i, 0, false);
    case 5:  // DD
      switch (reg) {
        case 0: s.tag[s.phys(i)] = kTagEmpty; return;  // FFREE
        case 1: return fxch(s, i);
        case 2: return fst_st(s, i, false);
        case 3: return fst_st(s, i, true);
      }
      return;
    case 6:  // DE: the popping forms
      if (reg == 2) return compare_st(s, i, 1);
      if (reg == 3) {
        if (i == 1) compare_st(s, 1, 2);  // FCOMPP
        return;
      }
      return arith_st(s, reg >= 4 ? reg ^ 1 : reg, i, 0, true);
    case 7:  // DF
      switch (reg) {
        case 0: s.tag[s.phys(i)] = kTagEmpty; s.pop(); return;
        case 1: return fxch(s, i);
        case 2:
        case 3: return fst_st(s, i, true);
      }
      return;
    default:  // DA: nothing on the 8087
      return;
  }
}

}  // namespace

// Everything the fast forms do not take, on the registers in memory with
// the host unit given back.
void Fpu::execute_general(const FpuInstruction& in) {
  if (in.opcode < 0xD8 || in.opcode > 0xDF) return;
  State& s = *s_;
  const uint8_t op = in.opcode & 7;
  const int reg = (in.modrm >> 3) & 7;
  const bool memory_form = in.modrm < 0xC0;
  if (!is_control(op, in.modrm)) {
    if (memory_form) {
      s.note_memory_form(in);
    } else {
      s.note_register_form(in);
    }
  }
  s.settle();
  const FpuOperand m{s.mem, in.seg, in.off};
  if (memory_form) {
    execute_memory(s, op, reg, m);
  } else {
    execute_register(s, op, reg, in.modrm & 7, in.modrm);
  }
  choose_forms();
}

}  // namespace kvn
