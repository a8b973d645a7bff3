// The forms compiled code spends its time in, run with the host unit held
// (fpu_host::Unit): arithmetic and stores whose operands are ordinary
// (normal numbers or zeros) while every exception is masked, and the loads
// and register moves, which do not use the host unit at all. For those
// operands none of the 8087's own rules in arith() and store_memory()
// apply (they are all about NaNs, infinities, unnormals and unmasked
// exceptions), so the host gives the 8087's result and flags directly.
// Everything else goes the general way.
#include <array>
#include <cstring>
#include <type_traits>

#include "pc/cpu/fpu_host.h"
#include "pc/cpu/fpu_state.h"

#if KVN_SOFT_FPU

namespace kvn::fpu_ops {

// No host unit to keep set up: every instruction takes the general path.
bool fast(Fpu::State&, uint8_t, uint8_t, const FpuOperand&) { return false; }
const std::array<std::array<FastMemoryForm, 8>, 8> kFastMemory = {};

}  // namespace kvn::fpu_ops

#else

namespace kvn::fpu_ops {

using namespace fpu_bits;
using namespace fpu_format;

namespace {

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
long double* ordinary_st(Fpu::State& s, int i) {
  const unsigned p = s.phys(i);
  if (unsigned(i) < s.unit.cached()) {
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

// D8, DC and DE with a register: ST(0) and ST(i) both cached on the host
// run there, else on the copies in memory.
bool arith_registers(Fpu::State& s, uint8_t op, uint8_t modrm) {
  const int reg = (modrm >> 3) & 7, i = modrm & 7;
  const int kind = op == 0xD8 || reg < 4 ? reg : reg ^ 1;  // DC, DE swap the reversed pairs
  const int dest = op == 0xD8 ? 0 : i, other = op == 0xD8 ? i : 0;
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
  return true;
}

template <class Bits, int kKind>
bool arith_memory(Fpu::State& s, const FpuOperand& m) {
  constexpr int kind = kKind;
  long double* st = ordinary_st(s, 0);
  const uint8_t* p = m.in_place(sizeof(Bits));
  if (!st || !p) return false;
  Bits b;
  std::memcpy(&b, p, sizeof b);
  if constexpr (sizeof(Bits) == 4) {
    if (!ordinary_single(b)) return false;
    hold(s);
    s.unit.arith_single(*st, b, kind);
  } else {
    if (!ordinary_double(b)) return false;
    hold(s);
    s.unit.arith_double(*st, b, kind);
  }
  return true;
}

template <int kFormat>
bool load(Fpu::State& s, const FpuOperand& m) {
  using Bits = std::conditional_t<kFormat == kSingle, uint32_t,
               std::conditional_t<kFormat == kDouble, uint64_t,
               std::conditional_t<kFormat == kInt16, int16_t,
               std::conditional_t<kFormat == kInt32, int32_t, int64_t>>>>;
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
// denormals, a full stack, wrapping operands).
template <int kFormat>
bool load_any(Fpu::State& s, const FpuOperand& m) {
  if (load<kFormat>(s, m)) return true;
  uncached(s);
  load_memory(s, kFormat, m);
  return true;
}

template <int kFormat, bool kPop>
bool store(Fpu::State& s, const FpuOperand& m) {
  constexpr int format = kFormat;
  constexpr bool pop = kPop;
  static constexpr unsigned kSize[] = {4, 8, 10, 2, 4, 8};
  const long double* st = ordinary_st(s, 0);
  uint8_t* p = m.in_place(kSize[format]);
  if (!st || !p) return false;
  hold(s);
  auto& u = s.unit;
  switch (format) {
    case kSingle: { const uint32_t r = u.store_single(*st, pop); std::memcpy(p, &r, 4); break; }
    case kDouble: { const uint64_t r = u.store_double(*st, pop); std::memcpy(p, &r, 8); break; }
    case kInt16: { const int16_t r = u.store_int16(*st, pop); std::memcpy(p, &r, 2); break; }
    case kInt32: { const int32_t r = u.store_int32(*st, pop); std::memcpy(p, &r, 4); break; }
    case kInt64: { const int64_t r = u.store_int64(*st); std::memcpy(p, &r, 8); break; }
    default:
      uncached(s);
      std::memcpy(p, st, 10);
      break;
  }
  if (pop) s.pop();
  return true;
}

bool load_extended(Fpu::State& s, const FpuOperand& m) {
  uncached(s);
  load_memory(s, kExtended, m);
  return true;
}

template <class Bits>
constexpr std::array<FastMemoryForm, 8> arith_row() {
  return {&arith_memory<Bits, 0>, &arith_memory<Bits, 1>, nullptr, nullptr,
          &arith_memory<Bits, 4>, &arith_memory<Bits, 5>, &arith_memory<Bits, 6>,
          &arith_memory<Bits, 7>};
}

}  // namespace

// By escape opcode and reg field; nullptr for the forms that always go the
// general way (compares, control, BCD, the reserved ones).
const std::array<std::array<FastMemoryForm, 8>, 8> kFastMemory = {{
    arith_row<uint32_t>(),                                           // D8
    {&load_any<kSingle>, nullptr, &store<kSingle, false>, &store<kSingle, true>, nullptr,
     nullptr, nullptr, nullptr},                                     // D9
    {},                                                              // DA
    {&load_any<kInt32>, nullptr, &store<kInt32, false>, &store<kInt32, true>, nullptr,
     &load_extended, nullptr, &store<kExtended, true>},              // DB
    arith_row<uint64_t>(),                                           // DC
    {&load_any<kDouble>, nullptr, &store<kDouble, false>, &store<kDouble, true>, nullptr,
     nullptr, nullptr, nullptr},                                     // DD
    {},                                                              // DE
    {&load_any<kInt16>, nullptr, &store<kInt16, false>, &store<kInt16, true>, nullptr,
     &load_any<kInt64>, nullptr, &store<kInt64, true>},              // DF
}};

namespace {

// Register moves and the sign and constant instructions, on the copies in
// memory.
bool register_move(Fpu::State& s, uint8_t op, int reg, int i, uint8_t modrm) {
  if (op == 1) {  // D9: FLD, FXCH, FSTP aliases, FCHS, FABS, the constants
    const bool unary_form = modrm == 0xE0 || modrm == 0xE1 || (modrm >= 0xE8 && modrm <= 0xEE);
    if (reg != 0 && reg != 1 && reg != 3 && !unary_form) return false;
    uncached(s);
    switch (reg) {
      case 0: fld_st(s, i); return true;
      case 1: fxch(s, i); return true;
      case 3: fst_st(s, i, true); return true;
    }
    unary(s, modrm);
    return true;
  }
  // DD: FFREE, FXCH, FST, FSTP
  if (reg > 3) return false;
  uncached(s);
  switch (reg) {
    case 0: s.tag[s.phys(i)] = kTagEmpty; return true;
    case 1: fxch(s, i); return true;
    default: fst_st(s, i, reg == 3); return true;
  }
}

bool register_form(Fpu::State& s, uint8_t op, int reg, int i, uint8_t modrm) {
  switch (op) {
    case 0: case 4: case 6:
      return reg != 2 && reg != 3 && arith_registers(s, uint8_t(0xD8 | op), modrm);
    case 1: case 5:
      return register_move(s, op, reg, i, modrm);
  }
  return false;
}

}  // namespace

bool fast(Fpu::State& s, uint8_t op, uint8_t modrm, const FpuOperand& m) {
  if ((s.cw & kExceptions) != kExceptions) return false;
  const int reg = (modrm >> 3) & 7;
  if (modrm < 0xC0) {
    const FastMemoryForm f = kFastMemory[op][reg];
    return f && f(s, m);
  }
  return register_form(s, op, reg, modrm & 7, modrm);
}

}  // namespace kvn::fpu_ops

#endif  // KVN_SOFT_FPU
