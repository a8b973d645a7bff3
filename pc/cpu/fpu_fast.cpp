// The forms compiled code spends its time in, run with the host unit held
// (fpu_host::Unit) while every exception is masked: loads, stores, the four
// operations and the compares on ordinary operands (normal numbers or
// zeros), register moves, sign changes, constants, and the control and
// status words. For those operands none of the 8087's own rules in arith(),
// compare_values() and store_memory() apply (they are all about NaNs,
// infinities, unnormals and unmasked exceptions), so the host gives the
// 8087's result and flags directly. Everything else goes the general way.
#include <array>
#include <cstring>
#include <type_traits>

#include "pc/cpu/fpu_host.h"
#include "pc/cpu/fpu_state.h"

#if KVN_SOFT_FPU

namespace kvn::fpu_ops {

// No host unit to keep set up: every instruction takes the general path.
const Fpu::Forms kFastForms{};

}  // namespace kvn::fpu_ops

#else

namespace kvn::fpu_ops {

using namespace fpu_bits;
using namespace fpu_format;

namespace {

using Form = Fpu::Form;

bool ordinary(const long double& v) {
  uint64_t sig;
  uint16_t se;
  std::memcpy(&sig, &v, 8);
  std::memcpy(&se, reinterpret_cast<const char*>(&v) + 8, 2);
  const unsigned e = se & 0x7FFFu;
  if (e == 0) return sig == 0;
  return e != 0x7FFF && (sig >> 63) != 0;
}

bool ordinary_single(uint32_t b) {
  const uint32_t e = (b >> 23) & 0xFF;
  return e == 0 ? (b & 0x7FFFFF) == 0 : e != 0xFF;
}

bool ordinary_double(uint64_t b) {
  const uint64_t e = (b >> 52) & 0x7FF;
  return e == 0 ? (b & ((1ull << 52) - 1)) == 0 : e != 0x7FF;
}

// ST(i) when the host can take it as it is, else nullptr. A register
// still cached on the host came from the host's own arithmetic or from an
// ordinary load, so it is never an unnormal; only its exponent needs a
// look (NaN or infinity), and that is a read the store just made can
// forward. Denormals are fine for the host: the general path hands them to
// it unchanged as well.
long double* ordinary_st(Fpu::State& s, unsigned i) {
  const unsigned p = s.phys(int(i));
  if (i < s.unit.cached()) {
    uint16_t se;
    std::memcpy(&se, reinterpret_cast<const char*>(&s.reg[p]) + 8, 2);
    return (se & 0x7FFF) != 0x7FFF ? &s.reg[p] : nullptr;
  }
  return s.tag[p] != kTagEmpty && ordinary(s.reg[p]) ? &s.reg[p] : nullptr;
}

void hold(Fpu::State& s) {
  if (!s.unit.held()) s.unit.hold(s.host_cw());
}

// Before anything that works on the guest registers in memory only.
void uncached(Fpu::State& s) { s.unit.drop(); }

// A guest pop and the host's.
void pop(Fpu::State& s) {
  s.unit.pop();
  s.pop();
}

FpuOperand operand(Fpu::State& s, const FpuInstruction& in) { return {s.mem, in.seg, in.off}; }

// ---- memory forms

// The operand of an arithmetic or compare form, when it is ordinary and
// neither wraps in its segment nor at 1 MiB.
template <class Bits>
bool ordinary_operand(Fpu::State& s, const FpuInstruction& in, Bits& b) {
  const uint8_t* p = operand(s, in).in_place(sizeof(Bits));
  if (!p) return false;
  std::memcpy(&b, p, sizeof b);
  if constexpr (sizeof(Bits) == 4) {
    return ordinary_single(b);
  } else {
    return ordinary_double(b);
  }
}

template <class Bits, int kKind>
bool arith_memory(Fpu::State& s, const FpuInstruction& in) {
  long double* st = ordinary_st(s, 0);
  Bits b;
  if (!st || !ordinary_operand(s, in, b)) return false;
  hold(s);
  if constexpr (sizeof(Bits) == 4) {
    s.unit.arith_single(*st, b, kKind);
  } else {
    s.unit.arith_double(*st, b, kKind);
  }
  s.note_memory_form(in);
  return true;
}

void set_compare(Fpu::State& s, uint16_t host_status) {
  constexpr uint16_t kUnordered = kC3 | kC2 | kC0;
  s.sw = uint16_t((s.sw & ~kUnordered) | (host_status & kUnordered));
}

template <class Bits, int kPops>
bool compare_memory(Fpu::State& s, const FpuInstruction& in) {
  long double* st = ordinary_st(s, 0);
  Bits b;
  if (!st || !ordinary_operand(s, in, b)) return false;
  hold(s);
  if constexpr (sizeof(Bits) == 4) {
    set_compare(s, s.unit.compare_single(*st, b));
  } else {
    set_compare(s, s.unit.compare_double(*st, b));
  }
  if (kPops) pop(s);
  s.note_memory_form(in);
  return true;
}

template <int kFormat>
using MemoryBits = std::conditional_t<kFormat == kSingle, uint32_t,
                   std::conditional_t<kFormat == kDouble, uint64_t,
                   std::conditional_t<kFormat == kInt16, int16_t,
                   std::conditional_t<kFormat == kInt32, int32_t, int64_t>>>>;

template <int kFormat>
bool load(Fpu::State& s, const FpuOperand& m) {
  using Bits = MemoryBits<kFormat>;
  const uint8_t* p = m.in_place(sizeof(Bits));
  if (!p || !s.empty(7)) return false;
  Bits b;
  std::memcpy(&b, p, sizeof b);
  if constexpr (kFormat == kSingle) {
    if (!ordinary_single(b)) return false;
  } else if constexpr (kFormat == kDouble) {
    if (!ordinary_double(b)) return false;
  }
  hold(s);
  const unsigned top = (s.top - 1) & 7;
  long double& d = s.reg[top];
  if constexpr (kFormat == kSingle) s.unit.push_single(d, b);
  if constexpr (kFormat == kDouble) s.unit.push_double(d, b);
  if constexpr (kFormat == kInt16) s.unit.push_int16(d, b);
  if constexpr (kFormat == kInt32) s.unit.push_int32(d, b);
  if constexpr (kFormat == kInt64) s.unit.push_int64(d, b);
  s.top = top;
  s.tag[top] = kTagValid;
  return true;
}

// The general load for what load() does not take (NaNs, infinities,
// denormals, a full stack, wrapping operands), the unit kept.
template <int kFormat>
bool load_any(Fpu::State& s, const FpuInstruction& in) {
  const FpuOperand m = operand(s, in);
  if (!load<kFormat>(s, m)) {
    uncached(s);
    load_memory(s, kFormat, m);
  }
  s.note_memory_form(in);
  return true;
}

bool load_extended(Fpu::State& s, const FpuInstruction& in) {
  const FpuOperand m = operand(s, in);
  const uint8_t* p = m.in_place(10);
  long double v;
  if (p) std::memcpy(&v, p, 10);
  if (p && s.empty(7) && ordinary(v)) {
    hold(s);
    s.unit.push_extended(v);
    s.top = (s.top - 1) & 7;
    s.set(0, v);
  } else {
    uncached(s);
    load_memory(s, kExtended, m);
  }
  s.note_memory_form(in);
  return true;
}

template <int kFormat, bool kPop>
bool store(Fpu::State& s, const FpuInstruction& in) {
  constexpr unsigned kSize = sizeof(MemoryBits<kFormat>);
  const long double* st = ordinary_st(s, 0);
  uint8_t* p = operand(s, in).in_place(kSize);
  if (!st || !p) return false;
  hold(s);
  auto& u = s.unit;
  if constexpr (kFormat == kSingle) { const uint32_t r = u.store_single(*st, kPop); std::memcpy(p, &r, 4); }
  if constexpr (kFormat == kDouble) { const uint64_t r = u.store_double(*st, kPop); std::memcpy(p, &r, 8); }
  if constexpr (kFormat == kInt16) { const int16_t r = u.store_int16(*st, kPop); std::memcpy(p, &r, 2); }
  if constexpr (kFormat == kInt32) { const int32_t r = u.store_int32(*st, kPop); std::memcpy(p, &r, 4); }
  if constexpr (kFormat == kInt64) { const int64_t r = u.store_int64(*st); std::memcpy(p, &r, 8); }
  if (kPop) s.pop();
  s.note_memory_form(in);
  return true;
}

// Any value is stored as its bits.
bool store_extended(Fpu::State& s, const FpuInstruction& in) {
  uint8_t* p = operand(s, in).in_place(10);
  if (s.empty(0) || !p) return false;
  std::memcpy(p, &s.reg[s.phys(0)], 10);
  pop(s);
  s.note_memory_form(in);
  return true;
}

// The control and status words, which leave the pointers alone.
bool load_control(Fpu::State& s, const FpuInstruction& in) {
  const uint16_t cw = operand(s, in).read16();
  if ((cw & kExceptions) != kExceptions) return false;
  s.cw = cw;
  if (s.unit.held()) s.unit.load_control(s.host_cw());
  return true;
}

bool store_control(Fpu::State& s, const FpuInstruction& in) {
  operand(s, in).write16(s.cw);
  return true;
}

bool store_status(Fpu::State& s, const FpuInstruction& in) {
  const uint16_t flags = s.unit.held() ? s.unit.flags() : 0;
  operand(s, in).write16(uint16_t(s.status() | flags));
  return true;
}

template <class Bits>
constexpr std::array<Form, 8> arith_row() {
  return {&arith_memory<Bits, 0>, &arith_memory<Bits, 1>, &compare_memory<Bits, 0>,
          &compare_memory<Bits, 1>, &arith_memory<Bits, 4>, &arith_memory<Bits, 5>,
          &arith_memory<Bits, 6>, &arith_memory<Bits, 7>};
}

// ---- register forms

// D8, DC and DE with a register: ST(0) and ST(i) both cached on the host
// run there, else on the copies in memory.
bool arith_registers(Fpu::State& s, const FpuInstruction& in) {
  const uint8_t op = in.opcode, modrm = in.modrm;
  const int reg = (modrm >> 3) & 7, i = modrm & 7;
  const int kind = op == 0xD8 || reg < 4 ? reg : reg ^ 1;  // DC, DE swap the reversed pairs
  const unsigned dest = op == 0xD8 ? 0 : unsigned(i), other = op == 0xD8 ? unsigned(i) : 0;
  long double* d = ordinary_st(s, dest);
  const long double* o = ordinary_st(s, other);
  if (!d || !o || (op == 0xDE && i == 0)) return false;
  hold(s);
  if (unsigned(i) < s.unit.cached()) {
    s.unit.arith_registers(op, modrm, *d);
  } else {
    uncached(s);
    fpu_host::Unit::arith(*d, *d, *o, kind);
  }
  if (op == 0xDE) s.pop();
  s.note_register_form(in);
  return true;
}

// FCOM, FCOMP (and their aliases) and FCOMPP.
template <int kPops>
bool compare_registers(Fpu::State& s, const FpuInstruction& in) {
  const unsigned i = in.modrm & 7;
  const long double* a = ordinary_st(s, 0);
  const long double* b = ordinary_st(s, i);
  if (!a || !b) return false;
  hold(s);
  set_compare(s, i < s.unit.cached() ? s.unit.compare_register(i)
                                     : fpu_host::Unit::compare(*a, *b));
  for (int n = 0; n < kPops; ++n) pop(s);
  s.note_register_form(in);
  return true;
}

bool test(Fpu::State& s, const FpuInstruction& in) {
  const long double* st = ordinary_st(s, 0);
  if (!st) return false;
  hold(s);
  set_compare(s, s.unit.test(*st));
  s.note_register_form(in);
  return true;
}

// FLD ST(i): a value not on the host joins it only when it is ordinary.
bool load_register(Fpu::State& s, const FpuInstruction& in) {
  const unsigned i = in.modrm & 7;
  if (s.empty(int(i)) || !s.empty(7)) return false;
  const long double v = s.get(int(i));
  if (i < s.unit.cached() || ordinary(v)) {
    hold(s);
    s.unit.push_register(s.reg[s.phys(int(i))], i);
  } else {
    uncached(s);
  }
  s.push(v);
  s.note_register_form(in);
  return true;
}

bool load_constant(Fpu::State& s, const FpuInstruction& in) {
  if (!s.empty(7)) return false;
  const long double& c = s.constant[in.modrm - 0xE8];
  hold(s);
  s.unit.push_extended(c);
  s.push(c);
  s.note_register_form(in);
  return true;
}

// FST and FSTP ST(i) (and the aliases) copy any value as it is.
template <bool kPop>
bool store_register(Fpu::State& s, const FpuInstruction& in) {
  const unsigned i = in.modrm & 7;
  if (s.empty(0)) return false;
  s.unit.store_register(i, kPop);
  s.set(int(i), s.get(0));
  if (kPop) s.pop();
  s.note_register_form(in);
  return true;
}

bool exchange(Fpu::State& s, const FpuInstruction& in) {
  const unsigned i = in.modrm & 7;
  if (s.empty(0) || s.empty(int(i))) return false;
  if (i < s.unit.cached()) {
    s.unit.exchange(i);
  } else {
    uncached(s);
  }
  fxch(s, int(i));
  s.note_register_form(in);
  return true;
}

// FFREE: a cached register would outlive its guest copy on the host.
bool free_register(Fpu::State& s, const FpuInstruction& in) {
  const unsigned i = in.modrm & 7;
  if (i < s.unit.cached()) uncached(s);
  s.tag[s.phys(int(i))] = kTagEmpty;
  s.note_register_form(in);
  return true;
}

// FCHS and FABS only touch the sign bit, whatever the value is.
template <bool kAbsolute>
bool sign(Fpu::State& s, const FpuInstruction& in) {
  if (s.empty(0)) return false;
  uint8_t& high = reinterpret_cast<uint8_t*>(&s.reg[s.phys(0)])[9];
  if (kAbsolute) {
    high &= 0x7F;
    if (s.unit.cached()) s.unit.absolute();
  } else {
    high ^= 0x80;
    if (s.unit.cached()) s.unit.change_sign();
  }
  s.note_register_form(in);
  return true;
}

template <bool kRoot>
bool on_top(Fpu::State& s, const FpuInstruction& in) {
  long double* st = ordinary_st(s, 0);
  if (!st) return false;
  hold(s);
  if (kRoot) {
    s.unit.square_root(*st);
  } else {
    s.unit.round_to_integer(*st);
  }
  s.note_register_form(in);
  return true;
}

constexpr Form register_form(uint8_t op, uint8_t modrm) {
  const int reg = (modrm >> 3) & 7, i = modrm & 7;
  switch (op) {
    case 0xD8:
    case 0xDC:
      if (reg == 2) return &compare_registers<0>;
      if (reg == 3) return &compare_registers<1>;
      return &arith_registers;
    case 0xDE:
      if (reg == 2) return &compare_registers<1>;
      if (reg == 3) return i == 1 ? &compare_registers<2> : nullptr;
      return &arith_registers;
    case 0xD9:
      switch (reg) {
        case 0: return &load_register;
        case 1: return &exchange;
        case 3: return &store_register<true>;
      }
      switch (modrm) {
        case 0xE0: return &sign<false>;
        case 0xE1: return &sign<true>;
        case 0xE4: return &test;
        case 0xFA: return &on_top<true>;
        case 0xFC: return &on_top<false>;
      }
      return modrm >= 0xE8 && modrm <= 0xEE ? &load_constant : nullptr;
    case 0xDD:
      switch (reg) {
        case 0: return &free_register;
        case 1: return &exchange;
        case 2: return &store_register<false>;
        case 3: return &store_register<true>;
      }
      return nullptr;
    case 0xDF:
      if (reg == 1) return &exchange;
      return reg == 2 || reg == 3 ? &store_register<true> : nullptr;
  }
  return nullptr;
}

constexpr Fpu::Forms fast_forms() {
  Fpu::Forms f{};
  const std::array<Form, 8> rows[8] = {
      arith_row<uint32_t>(),                                                  // D8
      {&load_any<kSingle>, nullptr, &store<kSingle, false>, &store<kSingle, true>, nullptr,
       &load_control, nullptr, &store_control},                              // D9
      {},                                                                     // DA
      {&load_any<kInt32>, nullptr, &store<kInt32, false>, &store<kInt32, true>, nullptr,
       &load_extended, nullptr, &store_extended},                            // DB
      arith_row<uint64_t>(),                                                  // DC
      {&load_any<kDouble>, nullptr, &store<kDouble, false>, &store<kDouble, true>, nullptr,
       nullptr, nullptr, &store_status},                                     // DD
      {},                                                                     // DE
      {&load_any<kInt16>, nullptr, &store<kInt16, false>, &store<kInt16, true>, nullptr,
       &load_any<kInt64>, nullptr, &store<kInt64, true>},                    // DF
  };
  for (int op = 0; op < 8; ++op) {
    for (int reg = 0; reg < 8; ++reg) f.memory[op][reg] = rows[op][size_t(reg)];
    for (int r = 0; r < 64; ++r) f.registers[op][r] = register_form(uint8_t(0xD8 + op), uint8_t(0xC0 + r));
  }
  return f;
}

}  // namespace

constinit const Fpu::Forms kFastForms = fast_forms();

}  // namespace kvn::fpu_ops

#endif  // KVN_SOFT_FPU
