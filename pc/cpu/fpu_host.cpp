// Every primitive runs the same frame: clear the host flags, switch to the
// guest's control bits, load the operands from memory, do the instruction,
// read the status word, store the result and return to the host's default
// control word. The frame leaves the host stack as it found it; the clobber
// list keeps the compiler from holding values in x87 registers across it.
#include "pc/cpu/fpu_host.h"

#if !KVN_SOFT_FPU


#include <array>
#include <cstddef>
#include <utility>

namespace kvn::fpu_host {
namespace {

// Host default: all exceptions masked, extended precision, round to nearest.
constexpr uint16_t kHostDefault = 0x037F;

}  // namespace

// Two operands in, one result out: a is loaded first, so it ends in ST(1).
#define KVN_X87_BINARY(name, insn)                                                   \
  long double name(long double a, long double b, uint16_t cw, uint16_t& sw) {        \
    long double r;                                                                   \
    uint16_t s;                                                                      \
    const uint16_t def = kHostDefault;                                               \
    asm volatile(                                                                    \
        "fnclex\n\t"                                                                 \
        "fldcw %[cw]\n\t"                                                            \
        "fldt %[a]\n\t"                                                              \
        "fldt %[b]\n\t" insn                                                         \
        "\n\t"                                                                       \
        "fnstsw %[s]\n\t"                                                            \
        "fstpt %[r]\n\t"                                                             \
        "fldcw %[def]"                                                               \
        : [r] "=m"(r), [s] "=m"(s)                                                   \
        : [a] "m"(a), [b] "m"(b), [cw] "m"(cw), [def] "m"(def)                       \
        : KVN_X87_CLOBBERS);                                                         \
    sw = s;                                                                          \
    return r;                                                                        \
  }

// Raw encodings where the assembler's mnemonics for the reversed forms are
// notoriously swapped: DE C1 ST(1)+=ST, DE E9 ST(1)=ST(1)-ST, DE C9 ST(1)*=ST,
// DE F9 ST(1)=ST(1)/ST, all popping.
KVN_X87_BINARY(add, ".byte 0xDE, 0xC1")
KVN_X87_BINARY(sub, ".byte 0xDE, 0xE9")
KVN_X87_BINARY(mul, ".byte 0xDE, 0xC9")
KVN_X87_BINARY(div, ".byte 0xDE, 0xF9")
// ST(1) = y, ST = x.
KVN_X87_BINARY(yl2x, "fyl2x")
KVN_X87_BINARY(yl2xp1, "fyl2xp1")
KVN_X87_BINARY(patan, "fpatan")

#define KVN_X87_UNARY(name, insn)                                                    \
  long double name(long double a, uint16_t cw, uint16_t& sw) {                       \
    long double r;                                                                   \
    uint16_t s;                                                                      \
    const uint16_t def = kHostDefault;                                               \
    asm volatile(                                                                    \
        "fnclex\n\t"                                                                 \
        "fldcw %[cw]\n\t"                                                            \
        "fldt %[a]\n\t" insn                                                         \
        "\n\t"                                                                       \
        "fnstsw %[s]\n\t"                                                            \
        "fstpt %[r]\n\t"                                                             \
        "fldcw %[def]"                                                               \
        : [r] "=m"(r), [s] "=m"(s)                                                   \
        : [a] "m"(a), [cw] "m"(cw), [def] "m"(def)                                   \
        : KVN_X87_CLOBBERS);                                                         \
    sw = s;                                                                          \
    return r;                                                                        \
  }

KVN_X87_UNARY(sqrt, "fsqrt")
KVN_X87_UNARY(rndint, "frndint")
KVN_X87_UNARY(f2xm1, "f2xm1")

// Instructions that keep both registers: the second one is dropped.
#define KVN_X87_KEEP2(name, insn)                                                    \
  long double name(long double x, long double y, uint16_t cw, uint16_t& sw) {        \
    long double r;                                                                   \
    uint16_t s;                                                                      \
    const uint16_t def = kHostDefault;                                               \
    asm volatile(                                                                    \
        "fnclex\n\t"                                                                 \
        "fldcw %[cw]\n\t"                                                            \
        "fldt %[y]\n\t"                                                              \
        "fldt %[x]\n\t" insn                                                         \
        "\n\t"                                                                       \
        "fnstsw %[s]\n\t"                                                            \
        "fstpt %[r]\n\t"                                                             \
        "fstp %%st(0)\n\t"                                                           \
        "fldcw %[def]"                                                               \
        : [r] "=m"(r), [s] "=m"(s)                                                   \
        : [x] "m"(x), [y] "m"(y), [cw] "m"(cw), [def] "m"(def)                       \
        : KVN_X87_CLOBBERS);                                                         \
    sw = s;                                                                          \
    return r;                                                                        \
  }

KVN_X87_KEEP2(scale, "fscale")
KVN_X87_KEEP2(prem, "fprem")

long double ptan(long double x, uint16_t cw, uint16_t& sw) {
  // For an operand in range, fptan replaces x with the tangent and pushes 1.0 above it, so the
  // first pop discards the 1.0 and the second stores the result. The status word is read before
  // either pop because a store changes the condition codes, and C2 has to reach the caller as
  // fptan left it.
  long double r;
  uint16_t s;
  const uint16_t def = kHostDefault;
  asm volatile(
      "fnclex\n\t"
      "fldcw %[cw]\n\t"
      "fldt %[x]\n\t"
      "fptan\n\t"
      "fnstsw %[s]\n\t"
      "fstp %%st(0)\n\t"
      "fstpt %[r]\n\t"
      "fldcw %[def]"
      : [r] "=m"(r), [s] "=m"(s)
      : [x] "m"(x), [cw] "m"(cw), [def] "m"(def)
      : KVN_X87_CLOBBERS);
  sw = s;
  return r;
}

void xtract(long double x, long double& exponent, long double& significand, uint16_t cw,
            uint16_t& sw) {
  // fxtract leaves the significand on top and the exponent below it, so m must be popped before e;
  // swapping the two stores would swap the results. For x = 12 they are m = 1.5 and e = 3, since
  // 12 = 1.5 * 2^3. Both are long doubles, the exponent being unbiased.
  long double e, m;
  uint16_t s;
  const uint16_t def = kHostDefault;
  asm volatile(
      "fnclex\n\t"
      "fldcw %[cw]\n\t"
      "fldt %[x]\n\t"
      "fxtract\n\t"
      "fnstsw %[s]\n\t"
      "fstpt %[m]\n\t"
      "fstpt %[e]\n\t"
      "fldcw %[def]"
      : [e] "=m"(e), [m] "=m"(m), [s] "=m"(s)
      : [x] "m"(x), [cw] "m"(cw), [def] "m"(def)
      : KVN_X87_CLOBBERS);
  sw = s;
  exponent = e;
  significand = m;
}

// b is loaded first so that a is ST(0), the left side of the comparison; loading them the other
// way round would turn less into greater. With a = 1 and b = 2 only C0 of the three comparison
// bits is set. fcompp pops both operands, so there is no result to store. The whole status word is
// returned, stack-top field and exception flags included, so a caller has to mask out the bits it
// wants.
uint16_t compare(long double a, long double b, uint16_t cw) {
  uint16_t s;
  const uint16_t def = kHostDefault;
  asm volatile(
      "fnclex\n\t"
      "fldcw %[cw]\n\t"
      "fldt %[b]\n\t"
      "fldt %[a]\n\t"
      "fcompp\n\t"
      "fnstsw %[s]\n\t"
      "fldcw %[def]"
      : [s] "=m"(s)
      : [a] "m"(a), [b] "m"(b), [cw] "m"(cw), [def] "m"(def)
      : KVN_X87_CLOBBERS);
  return s;
}

// Here the store is itself the operation that rounds and checks the range, so the status word is
// read after it, not before as in the arithmetic frames. Storing 2.5 as an integer under round to
// nearest gives 2 and raises the precision flag, which an earlier read would miss. The instruction
// must be a popping form, because nothing else in the frame removes the operand.
#define KVN_X87_STORE(name, type, insn)                                              \
  type name(long double a, uint16_t cw, uint16_t& sw) {                              \
    type r;                                                                          \
    uint16_t s;                                                                      \
    const uint16_t def = kHostDefault;                                               \
    asm volatile(                                                                    \
        "fnclex\n\t"                                                                 \
        "fldcw %[cw]\n\t"                                                            \
        "fldt %[a]\n\t" insn                                                         \
        " %[r]\n\t"                                                                  \
        "fnstsw %[s]\n\t"                                                            \
        "fldcw %[def]"                                                               \
        : [r] "=m"(r), [s] "=m"(s)                                                   \
        : [a] "m"(a), [cw] "m"(cw), [def] "m"(def)                                   \
        : KVN_X87_CLOBBERS);                                                         \
    sw = s;                                                                          \
    return r;                                                                        \
  }

// The operand size comes from the mnemonic's suffix and must match the result type. The same
// letter means different sizes: s is a 32-bit real in fstps but a 16-bit integer in fistps, and l
// is a 64-bit real in fstpl but a 32-bit integer in fistpl. The two real formats are returned as
// raw bits in unsigned integers.
KVN_X87_STORE(to_single, uint32_t, "fstps")
KVN_X87_STORE(to_double, uint64_t, "fstpl")
KVN_X87_STORE(to_int16, int16_t, "fistps")
KVN_X87_STORE(to_int32, int32_t, "fistpl")
KVN_X87_STORE(to_int64, int64_t, "fistpll")

void constants(long double out[7]) {
  // The control word is loaded first because the host rounds the irrational constants by its
  // current rounding control. It is already the default, so nothing has to be restored at the end.
  // Each load is popped straight into its slot, so one host register is enough; out must have room
  // for all seven values.
  const uint16_t def = kHostDefault;
  asm volatile(
      "fldcw %[def]\n\t"
      "fld1\n\t"
      "fstpt %[c0]\n\t"
      "fldl2t\n\t"
      "fstpt %[c1]\n\t"
      "fldl2e\n\t"
      "fstpt %[c2]\n\t"
      "fldpi\n\t"
      "fstpt %[c3]\n\t"
      "fldlg2\n\t"
      "fstpt %[c4]\n\t"
      "fldln2\n\t"
      "fstpt %[c5]\n\t"
      "fldz\n\t"
      "fstpt %[c6]"
      : [c0] "=m"(out[0]), [c1] "=m"(out[1]), [c2] "=m"(out[2]), [c3] "=m"(out[3]),
        [c4] "=m"(out[4]), [c5] "=m"(out[5]), [c6] "=m"(out[6])
      : [def] "m"(def)
      : KVN_X87_CLOBBERS);
}

}  // namespace kvn::fpu_host

namespace kvn::fpu_host {
namespace {

// The guest's register instruction run as it is (the host's encoding of
// these forms is the 8087's), then the destination written through to its
// guest copy: ST(0) for D8, ST(i) for DC, ST(i-1) after the pop of DE.
template <uint8_t kOp, uint8_t kModrm>
void registers(long double& dest) {
  // i is the register named by the instruction and d the place of the result once the instruction
  // is done. DC C2 writes ST(2), so d = 2; DE C1 writes ST(1) and pops, which makes that register
  // ST(0), so d = 0.
  constexpr int i = kModrm & 7;
  constexpr int d = kOp == 0xD8 ? 0 : kOp == 0xDC ? i : i - 1;
  // DE with i = 0 pops the very register it wrote, so no result is left to copy and dest stays
  // untouched.
  if constexpr (d < 0) {
    asm volatile(".byte %c[op], %c[m]" : : [op] "i"(kOp), [m] "i"(kModrm) : KVN_X87_CLOBBERS);
  } else {
    // The x87 has no 80-bit store that keeps its operand, so D9 C0+d first pushes a copy of ST(d)
    // and fstpt pops that copy into dest. The cached register stays in place. The copy briefly
    // needs one free host register beyond the cached ones.
    asm volatile(".byte %c[op], %c[m]\n\t.byte 0xD9, %c[fld]\n\tfstpt %[d]"
                 : [d] "=m"(dest)
                 : [op] "i"(kOp), [m] "i"(kModrm), [fld] "i"(0xC0 + d)
                 : KVN_X87_CLOBBERS);
  }
}

using RegisterOp = void (*)(long double&);

template <uint8_t kOp, std::size_t... I>
constexpr std::array<RegisterOp, 64> register_table(std::index_sequence<I...>) {
  return {&registers<kOp, uint8_t(0xC0 + I)>...};
}

// The operation bits of modrm go to the host undecoded, so the tables also have entries for
// D0..DF, which are compares. Those must not be requested here: D8 D8..DF pop a register, and the
// D8 path does not count a pop.
constexpr std::array<RegisterOp, 64> kD8 = register_table<0xD8>(std::make_index_sequence<64>());
constexpr std::array<RegisterOp, 64> kDC = register_table<0xDC>(std::make_index_sequence<64>());
constexpr std::array<RegisterOp, 64> kDE = register_table<0xDE>(std::make_index_sequence<64>());

}  // namespace

void Unit::arith_registers(uint8_t op, uint8_t modrm, long double& dest) {
  // modrm must be a register form, 0xC0 to 0xFF. The index is not checked, and a smaller value
  // would wrap round to a huge one.
  const unsigned at = modrm - 0xC0u;
  switch (op) {
    case 0xD8: kD8[at](dest); return;
    case 0xDC: kDC[at](dest); return;
    default:
      kDE[at](dest);
      // The instruction popped the host stack, so the count has to follow; otherwise later
      // register numbers would be tested against a wrong depth and drop() would pop once too
      // often. D8 and DC arithmetic leaves the depth alone.
      --cached_;
      return;
  }
}

}  // namespace kvn::fpu_host

#endif  // !KVN_SOFT_FPU
