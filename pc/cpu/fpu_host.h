// The host's own x87 as the 8087's arithmetic unit.
//
// An x86_64 host's `long double` is the 8087's 80-bit extended format, and
// its x87 unit rounds exactly as the 8087 does when it is given the guest's
// precision and rounding control. Each primitive here loads the guest
// control bits (with every host exception masked, so the host never traps),
// clears the host flags, does one instruction on operands taken from memory
// and returns the result with the host status word, from which the caller
// takes the exception flags and condition codes. Everything is inline
// assembly so that the compiler can neither fold nor move the arithmetic
// across the control-word switch.
//
// A build with KVN_SOFT_FPU (every host without an x87 unit, and any host
// on request) has no host unit: the same primitives are the software ones
// of fpu_soft.h, on the register format's bits, and nothing is ever held.
#pragma once
#include <cstdint>

#if KVN_SOFT_FPU

#include "pc/cpu/fpu_soft.h"

namespace kvn::fpu_host {

using namespace fpu_soft;

constexpr uint16_t kExceptions = 0x003F;
constexpr uint16_t kConditions = 0x4700;  // C3, C2, C1, C0

// Nothing to hold: every instruction takes the general path.
class Unit {
 public:
  static constexpr unsigned kMaxCached = 0;
  bool held() const { return false; }
  unsigned cached() const { return 0; }
  void hold(uint16_t) {}
  void drop() {}
  uint16_t release() { return 0; }
  uint16_t flags() const { return 0; }
};

}  // namespace kvn::fpu_host

#else  // the host's x87 unit

#include <cstddef>

#if !defined(__x86_64__) && !defined(__i386__)
#error "the host's x87 unit needs an x86 host; configure with -DKVN_SOFT_FPU=ON"
#endif

namespace kvn::fpu_host {

// Host status word bits the callers look at.
constexpr uint16_t kExceptions = 0x003F;
constexpr uint16_t kConditions = 0x4700;  // C3, C2, C1, C0

// Binary arithmetic: a op b.
long double add(long double a, long double b, uint16_t cw, uint16_t& sw);
long double sub(long double a, long double b, uint16_t cw, uint16_t& sw);
long double mul(long double a, long double b, uint16_t cw, uint16_t& sw);
long double div(long double a, long double b, uint16_t cw, uint16_t& sw);

long double sqrt(long double a, uint16_t cw, uint16_t& sw);
long double rndint(long double a, uint16_t cw, uint16_t& sw);
long double f2xm1(long double a, uint16_t cw, uint16_t& sw);
// y * log2(x), y * log2(x + 1), atan(y / x) with the quadrant of (x, y).
long double yl2x(long double y, long double x, uint16_t cw, uint16_t& sw);
long double yl2xp1(long double y, long double x, uint16_t cw, uint16_t& sw);
long double patan(long double y, long double x, uint16_t cw, uint16_t& sw);
// x * 2^trunc(s).
long double scale(long double x, long double s, uint16_t cw, uint16_t& sw);
// Partial remainder of x / y; sw carries C2 and the quotient bits.
long double prem(long double x, long double y, uint16_t cw, uint16_t& sw);
// tan(x); sw's C2 is set when the host found x out of its range.
long double ptan(long double x, uint16_t cw, uint16_t& sw);
void xtract(long double x, long double& exponent, long double& significand, uint16_t cw,
            uint16_t& sw);

// Compare a with b (C3 C2 C0 as FCOM leaves them).
uint16_t compare(long double a, long double b, uint16_t cw);

// Conversions to memory formats under the guest's rounding control.
uint32_t to_single(long double a, uint16_t cw, uint16_t& sw);
uint64_t to_double(long double a, uint16_t cw, uint16_t& sw);
int16_t to_int16(long double a, uint16_t cw, uint16_t& sw);
int32_t to_int32(long double a, uint16_t cw, uint16_t& sw);
int64_t to_int64(long double a, uint16_t cw, uint16_t& sw);

// The seven constants, rounded to nearest, in D9 E8..EE order.
void constants(long double out[7]);

#define KVN_X87_CLOBBERS "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"

// The host unit held across instructions, for the common case: operands
// that are ordinary (normal numbers or zeros), every guest exception
// masked. hold() loads the guest's control bits once and clears the host
// flags; the operations that follow neither switch control words nor read
// the status word, and their exception flags pile up in the host's sticky
// bits until release() reads them. Between hold() and release()
// no other code may use the host unit: it would run under the guest's
// rounding and precision, and its flags would count as the guest's.
//
// The top few guest registers also stay on the host stack (cached()), so
// that a chain of operations does not store and reload every result; the
// guest's own copies in memory are written through after every operation,
// so they are always current and drop() only has to pop. At most
// kMaxCached are held, which leaves the host stack room for any other code.
class Unit {
 public:
  static constexpr unsigned kMaxCached = 4;

  bool held() const { return held_; }
  unsigned cached() const { return cached_; }
  void hold(uint16_t cw) {
    asm volatile("fnclex\n\tfldcw %[cw]" : : [cw] "m"(cw) : "memory");
    held_ = true;
  }
  // Empties the host stack of guest registers; the unit stays held.
  void drop() {
    for (; cached_; --cached_) asm volatile("fstp %%st(0)" : : : KVN_X87_CLOBBERS);
  }
  // Gives the host unit back in its default state; returns the exception
  // flags raised since hold().
  uint16_t release() {
    drop();
    uint16_t s;
    const uint16_t def = 0x037F;
    asm volatile("fnstsw %[s]\n\tfldcw %[def]" : [s] "=m"(s) : [def] "m"(def) : "memory");
    held_ = false;
    return s & kExceptions;
  }

  // The exception flags raised since hold(), without giving the unit back.
  uint16_t flags() const {
    uint16_t s;
    asm volatile("fnstsw %[s]" : [s] "=a"(s) : : "memory");
    return s & kExceptions;
  }
  // A new guest control word, every exception masked in it; the cached
  // registers stay, their values do not depend on it.
  void load_control(uint16_t cw) {
    asm volatile("fldcw %[cw]" : : [cw] "m"(cw) : "memory");
  }

  // Pushes a short or long real or an integer (all exact for ordinary
  // values) as the new ST(0), whose guest copy is `d`.
  void push_single(long double& d, const uint32_t& m);
  void push_double(long double& d, const uint64_t& m);
  void push_int16(long double& d, const int16_t& m);
  void push_int32(long double& d, const int32_t& m);
  void push_int64(long double& d, const int64_t& m);

  // ST(0) = ST(0) op the real at m, `kind` as the reg field of the D8
  // forms: 0 add, 1 mul, 4 sub, 5 subr, 6 div, 7 divr. `st` is the guest's
  // ST(0).
  void arith_single(long double& st, const uint32_t& m, int kind);
  void arith_double(long double& st, const uint64_t& m, int kind);
  // The register forms D8, DC and DE C0..FF of the four operations, done
  // as the instruction itself; both of its registers must be cached (DE
  // with ST(1) or deeper). `dest` is the guest copy of the register the
  // result lands in (after the pop, for DE).
  void arith_registers(uint8_t op, uint8_t modrm, long double& dest);
  // d = a op b on values in memory, nothing cached.
  static void arith(long double& d, const long double& a, const long double& b, int kind);

  // Register moves: the host's part of them, the guest copies being the
  // caller's. ST(i) (its guest copy `src`, for when it is not cached)
  // pushed as the new ST(0); an 80-bit value in memory pushed.
  void push_register(const long double& src, unsigned i);
  void push_extended(const long double& m) {
    make_room();
    asm volatile("fldt %[m]" : : [m] "m"(m) : KVN_X87_CLOBBERS);
    ++cached_;
  }
  // FST and FSTP ST(i).
  void store_register(unsigned i, bool pop);
  // FXCH ST(i) with ST(i) cached.
  void exchange(unsigned i);
  // FCHS and FABS of a cached ST(0).
  void change_sign() { asm volatile("fchs" : : : KVN_X87_CLOBBERS); }
  void absolute() { asm volatile("fabs" : : : KVN_X87_CLOBBERS); }
  // One pop of the guest stack.
  void pop() {
    if (!cached_) return;
    asm volatile("fstp %%st(0)" : : : KVN_X87_CLOBBERS);
    --cached_;
  }
  // FRNDINT and FSQRT of ST(0), whose guest copy `st` gets the result.
  void round_to_integer(long double& st);
  void square_root(long double& st);

  // Compares of ST(0) (guest copy `st`): the host status word's C3 C2 C0.
  // With ST(i) cached; with a short or long real; with zero (FTST); and of
  // two values in memory, the cache left as it is.
  uint16_t compare_register(unsigned i);
  uint16_t compare_single(const long double& st, const uint32_t& m);
  uint16_t compare_double(const long double& st, const uint64_t& m);
  uint16_t test(const long double& st);
  static uint16_t compare(const long double& a, const long double& b);

  // Stores of ST(0) under the held rounding control; `pop` pops it.
  uint32_t store_single(const long double& st, bool pop);
  uint64_t store_double(const long double& st, bool pop);
  int16_t store_int16(const long double& st, bool pop);
  int32_t store_int32(const long double& st, bool pop);
  int64_t store_int64(const long double& st);  // always pops

 private:
  // Room for one more: the deepest cached register leaves the host stack.
  void make_room() {
    if (cached_ < kMaxCached) return;
    asm volatile("ffree %%st(3)" : : : KVN_X87_CLOBBERS);
    --cached_;
  }
  void top(const long double& st) {
    if (cached_) return;
    asm volatile("fldt %[st]" : : [st] "m"(st) : KVN_X87_CLOBBERS);
    cached_ = 1;
  }
  void popped(bool pop) {
    if (pop) --cached_;
  }

  bool held_ = false;
  unsigned cached_ = 0;

 public:
  // Where translated code that runs the unit itself finds these two
  // (translate_fpu_x64.h); it keeps the same rules.
  static constexpr size_t held_offset();
  static constexpr size_t cached_offset();
};
constexpr size_t Unit::held_offset() { return offsetof(Unit, held_); }
constexpr size_t Unit::cached_offset() { return offsetof(Unit, cached_); }

#define KVN_X87_PUSH(name, insn, type)                                             \
  inline void Unit::name(long double& d, const type& m) {                          \
    make_room();                                                                   \
    asm volatile(insn " %[m]\n\tfld %%st(0)\n\tfstpt %[d]"                         \
                 : [d] "=m"(d)                                                     \
                 : [m] "m"(m)                                                      \
                 : KVN_X87_CLOBBERS);                                              \
    ++cached_;                                                                     \
  }
KVN_X87_PUSH(push_single, "flds", uint32_t)
KVN_X87_PUSH(push_double, "fldl", uint64_t)
KVN_X87_PUSH(push_int16, "filds", int16_t)
KVN_X87_PUSH(push_int32, "fildl", int32_t)
KVN_X87_PUSH(push_int64, "fildll", int64_t)
#undef KVN_X87_PUSH

#define KVN_X87_MEM(insn)                                                          \
  asm volatile(insn " %[m]\n\tfld %%st(0)\n\tfstpt %[st]"          \
               : [st] "=m"(st)                                           \
               : [m] "m"(m)                                                        \
               : KVN_X87_CLOBBERS)
inline void Unit::arith_single(long double& st, const uint32_t& m, int kind) {
  top(st);
  switch (kind) {
    case 0: KVN_X87_MEM("fadds"); return;
    case 1: KVN_X87_MEM("fmuls"); return;
    case 4: KVN_X87_MEM("fsubs"); return;
    case 5: KVN_X87_MEM("fsubrs"); return;
    case 6: KVN_X87_MEM("fdivs"); return;
    default: KVN_X87_MEM("fdivrs"); return;
  }
}
inline void Unit::arith_double(long double& st, const uint64_t& m, int kind) {
  top(st);
  switch (kind) {
    case 0: KVN_X87_MEM("faddl"); return;
    case 1: KVN_X87_MEM("fmull"); return;
    case 4: KVN_X87_MEM("fsubl"); return;
    case 5: KVN_X87_MEM("fsubrl"); return;
    case 6: KVN_X87_MEM("fdivl"); return;
    default: KVN_X87_MEM("fdivrl"); return;
  }
}
#undef KVN_X87_MEM

// a is loaded first (ST(1)), b second (ST); the popping forms as raw bytes
// for the reason given in fpu_host.cpp.
#define KVN_X87_2(insn)                                                            \
  asm volatile("fldt %[a]\n\tfldt %[b]\n\t" insn "\n\tfstpt %[d]"                  \
               : [d] "=m"(d)                                                       \
               : [a] "m"(a), [b] "m"(b)                                            \
               : KVN_X87_CLOBBERS)
inline void Unit::arith(long double& d, const long double& a, const long double& b, int kind) {
  switch (kind) {
    case 0: KVN_X87_2(".byte 0xDE, 0xC1"); return;
    case 1: KVN_X87_2(".byte 0xDE, 0xC9"); return;
    case 4: KVN_X87_2(".byte 0xDE, 0xE9"); return;
    case 5: KVN_X87_2(".byte 0xDE, 0xE1"); return;  // ST(1) = ST - ST(1)
    case 6: KVN_X87_2(".byte 0xDE, 0xF9"); return;
    default: KVN_X87_2(".byte 0xDE, 0xF1"); return;  // ST(1) = ST / ST(1)
  }
}
#undef KVN_X87_2

#define KVN_X87_STORE(insn)                                                        \
  asm volatile(insn " %[r]" : [r] "=m"(r) : : KVN_X87_CLOBBERS)
inline uint32_t Unit::store_single(const long double& st, bool pop) {
  top(st);
  uint32_t r;
  if (pop) KVN_X87_STORE("fstps"); else KVN_X87_STORE("fsts");
  popped(pop);
  return r;
}
inline uint64_t Unit::store_double(const long double& st, bool pop) {
  top(st);
  uint64_t r;
  if (pop) KVN_X87_STORE("fstpl"); else KVN_X87_STORE("fstl");
  popped(pop);
  return r;
}
inline int16_t Unit::store_int16(const long double& st, bool pop) {
  top(st);
  int16_t r;
  if (pop) KVN_X87_STORE("fistps"); else KVN_X87_STORE("fists");
  popped(pop);
  return r;
}
inline int32_t Unit::store_int32(const long double& st, bool pop) {
  top(st);
  int32_t r;
  if (pop) KVN_X87_STORE("fistpl"); else KVN_X87_STORE("fistl");
  popped(pop);
  return r;
}
inline int64_t Unit::store_int64(const long double& st) {
  top(st);
  int64_t r;
  KVN_X87_STORE("fistpll");
  popped(true);
  return r;
}
#undef KVN_X87_STORE

// The register number of an x87 instruction is part of its encoding, hence
// a case for each one the cache can hold.
#define KVN_X87_BY_REGISTER(i, insn)                                              \
  switch (i) {                                                                     \
    case 0: asm volatile(insn " %%st(0)" : : : KVN_X87_CLOBBERS); break;           \
    case 1: asm volatile(insn " %%st(1)" : : : KVN_X87_CLOBBERS); break;           \
    case 2: asm volatile(insn " %%st(2)" : : : KVN_X87_CLOBBERS); break;           \
    default: asm volatile(insn " %%st(3)" : : : KVN_X87_CLOBBERS); break;          \
  }
static_assert(Unit::kMaxCached == 4);

inline void Unit::push_register(const long double& src, unsigned i) {
  make_room();
  if (i < cached_) {
    KVN_X87_BY_REGISTER(i, "fld")
  } else {
    asm volatile("fldt %[m]" : : [m] "m"(src) : KVN_X87_CLOBBERS);
  }
  ++cached_;
}

inline void Unit::store_register(unsigned i, bool pop) {
  if (i < cached_) {
    if (pop) {
      KVN_X87_BY_REGISTER(i, "fstp")
      --cached_;
    } else {
      KVN_X87_BY_REGISTER(i, "fst")
    }
  } else if (pop) {
    this->pop();
  }
}

inline void Unit::exchange(unsigned i) { KVN_X87_BY_REGISTER(i, "fxch") }

#define KVN_X87_ON_TOP(insn)                                                       \
  asm volatile(insn "\n\tfld %%st(0)\n\tfstpt %[st]" : [st] "=m"(st) : : KVN_X87_CLOBBERS)
inline void Unit::round_to_integer(long double& st) {
  top(st);
  KVN_X87_ON_TOP("frndint");
}
inline void Unit::square_root(long double& st) {
  top(st);
  KVN_X87_ON_TOP("fsqrt");
}
#undef KVN_X87_ON_TOP

inline uint16_t Unit::compare_register(unsigned i) {
  KVN_X87_BY_REGISTER(i, "fcom")
  uint16_t s;
  asm volatile("fnstsw %[s]" : [s] "=a"(s) : : "memory");
  return s;
}
#undef KVN_X87_BY_REGISTER

#define KVN_X87_COMPARE(insn)                                                      \
  uint16_t s;                                                                      \
  asm volatile(insn "\n\tfnstsw %[s]" : [s] "=a"(s) : [m] "m"(m) : KVN_X87_CLOBBERS); \
  return s
inline uint16_t Unit::compare_single(const long double& st, const uint32_t& m) {
  top(st);
  KVN_X87_COMPARE("fcoms %[m]");
}
inline uint16_t Unit::compare_double(const long double& st, const uint64_t& m) {
  top(st);
  KVN_X87_COMPARE("fcoml %[m]");
}
inline uint16_t Unit::test(const long double& m) {
  top(m);
  KVN_X87_COMPARE("ftst");
}
#undef KVN_X87_COMPARE
inline uint16_t Unit::compare(const long double& a, const long double& b) {
  uint16_t s;
  asm volatile("fldt %[b]\n\tfldt %[a]\n\tfcompp\n\tfnstsw %[s]"
               : [s] "=a"(s)
               : [a] "m"(a), [b] "m"(b)
               : KVN_X87_CLOBBERS);
  return s;
}

}  // namespace kvn::fpu_host

#endif  // KVN_SOFT_FPU
