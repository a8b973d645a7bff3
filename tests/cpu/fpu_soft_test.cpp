// The software coprocessor arithmetic: known results that hold on every
// host, and on an x87 host a differential run against the host unit over a
// million random operands and control words (bit-identical for everything
// but the transcendentals, which must stay within one unit in the last
// place).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "pc/cpu/fpu_format.h"
#include "pc/cpu/fpu_soft.h"
#if (defined(__x86_64__) || defined(__i386__)) && !KVN_SOFT_FPU
#include "pc/cpu/fpu_host.h"
// The condition that includes fpu_host.h also defines this macro, so code below that names
// fpu_host has to stay inside the matching #ifdef; on other hosts only the two SoftFpu tests are
// built.
#define KVN_TEST_HOST_X87 1
#endif

namespace kvn {
namespace {

using fpu_format::Extended;

// Prints sign and exponent as four hex digits, then the significand as sixteen, so 1.0 reads
// 3FFF:8000000000000000. That is 21 characters and a terminator, well inside the buffer.
std::string show(Extended e) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04X:%016llX", e.sign_exponent,
                static_cast<unsigned long long>(e.significand));
  return buf;
}

// Compares encodings, not values: +0 and -0 differ here, and a NaN equals itself if its payload is
// the same, neither of which holds for a floating-point ==.
bool same(Extended a, Extended b) {
  return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

// Failure messages print the operation as its number in this list, from 0 for kAdd through 7 for
// kPrem to 12 for kPtan, so reordering it changes how they read.
enum class Op { kAdd, kSub, kMul, kDiv, kSqrt, kRndint, kScale, kPrem, kF2xm1, kYl2x, kYl2xp1,
                kPatan, kPtan };

// Gives every operation one signature so that tables and loops can drive them; the one-operand
// ones ignore b. sw is handed on without being cleared, so callers start it at zero.
Extended soft(Op op, Extended a, Extended b, uint16_t cw, uint16_t& sw) {
  switch (op) {
    case Op::kAdd: return fpu_soft::add(a, b, cw, sw);
    case Op::kSub: return fpu_soft::sub(a, b, cw, sw);
    case Op::kMul: return fpu_soft::mul(a, b, cw, sw);
    case Op::kDiv: return fpu_soft::div(a, b, cw, sw);
    case Op::kSqrt: return fpu_soft::sqrt(a, cw, sw);
    case Op::kRndint: return fpu_soft::rndint(a, cw, sw);
    case Op::kScale: return fpu_soft::scale(a, b, cw, sw);
    case Op::kPrem: return fpu_soft::prem(a, b, cw, sw);
    case Op::kF2xm1: return fpu_soft::f2xm1(a, cw, sw);
    // Here a is the factor and b the logarithm's argument: the table's row with a = 3 and b = 8
    // gives 3 * log2(8) = 9. FYL2XP1 takes its operands in the same order.
    case Op::kYl2x: return fpu_soft::yl2x(a, b, cw, sw);
    case Op::kYl2xp1: return fpu_soft::yl2xp1(a, b, cw, sw);
    // a is the ordinate and b the abscissa, and signed zeros count: a = 1 with b = -0 gives pi/2,
    // while a = -0 with b = -2 gives -pi.
    case Op::kPatan: return fpu_soft::patan(a, b, cw, sw);
    // The result is the tangent alone, as in the row where 0.5 gives about 0.546.
    case Op::kPtan: return fpu_soft::ptan(a, cw, sw);
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new operation is missing from it.
  return {};
}

// One row of the table below. Rows are brace-initialised by position, so the field order matters;
// one-operand operations carry a zero b that is never used.
struct Known {
  Op op;
  // Each value is written significand first, then sign and exponent: {0xC000000000000000, 0x4000}
  // is 1.5 * 2^(0x4000 - 0x3FFF) = 3.
  Extended a, b;
  // Bits 8-9 select the precision and bits 10-11 the rounding. 0x037F is 64 bits to nearest,
  // 0x027F is 53 bits and 0x007F 24 bits; 0x077F rounds down, 0x0B7F up and 0x0F7F chops.
  uint16_t cw;
  Extended result;
  // 0x0020 is inexact, and 0x0200 (C1) tells that the rounding went up in magnitude. So 1/3 to
  // nearest, ending in AAAB, carries 0x0220, and chopped, ending in AAAA, carries 0x0020.
  uint16_t sw;  // exceptions and C1; with the quotient bits and C2 for FPREM
};

// Results of the unit itself, covering each rounding decision, precision
// control, the masked responses and the special operands.
const Known kKnown[] = {
    {Op::kDiv, {0x8000000000000000ull, 0x3fff}, {0xc000000000000000ull, 0x4000}, 0x007f, {0xaaaaab0000000000ull, 0x3ffd}, 0x0220},
    {Op::kDiv, {0x8000000000000000ull, 0x3fff}, {0xc000000000000000ull, 0x4000}, 0x027f, {0xaaaaaaaaaaaaa800ull, 0x3ffd}, 0x0020},
    {Op::kDiv, {0x8000000000000000ull, 0x3fff}, {0xc000000000000000ull, 0x4000}, 0x037f, {0xaaaaaaaaaaaaaaabull, 0x3ffd}, 0x0220},
    {Op::kDiv, {0x8000000000000000ull, 0x3fff}, {0xc000000000000000ull, 0x4000}, 0x0f7f, {0xaaaaaaaaaaaaaaaaull, 0x3ffd}, 0x0020},
    {Op::kDiv, {0x8000000000000000ull, 0xbfff}, {0xc000000000000000ull, 0x4000}, 0x077f, {0xaaaaaaaaaaaaaaabull, 0xbffd}, 0x0220},
    {Op::kDiv, {0x8000000000000000ull, 0xbfff}, {0xc000000000000000ull, 0x4000}, 0x0b7f, {0xaaaaaaaaaaaaaaaaull, 0xbffd}, 0x0020},
    {Op::kAdd, {0x8000000000000000ull, 0x3fff}, {0x8000000000000000ull, 0x3fbf}, 0x037f, {0x8000000000000000ull, 0x3fff}, 0x0020},
    {Op::kAdd, {0x8000000000000000ull, 0x3fff}, {0xc000000000000000ull, 0x3fbf}, 0x037f, {0x8000000000000001ull, 0x3fff}, 0x0220},
    {Op::kSub, {0x8000000000000000ull, 0x3fff}, {0x8000000000000000ull, 0x3fff}, 0x077f, {0x0000000000000000ull, 0x8000}, 0x0000},
    {Op::kSub, {0x8000000000000000ull, 0x3fff}, {0x8000000000000000ull, 0x3fff}, 0x037f, {0x0000000000000000ull, 0x0000}, 0x0000},
    {Op::kAdd, {0x8000000000000000ull, 0x7fff}, {0x8000000000000000ull, 0xffff}, 0x037f, {0xc000000000000000ull, 0xffff}, 0x0001},
    {Op::kDiv, {0x0000000000000000ull, 0x0000}, {0x0000000000000000ull, 0x0000}, 0x037f, {0xc000000000000000ull, 0xffff}, 0x0001},
    {Op::kDiv, {0x8000000000000000ull, 0x3fff}, {0x0000000000000000ull, 0x0000}, 0x037f, {0x8000000000000000ull, 0x7fff}, 0x0004},
    {Op::kMul, {0x8000000000000000ull, 0x7fff}, {0x0000000000000000ull, 0x0000}, 0x037f, {0xc000000000000000ull, 0xffff}, 0x0001},
    {Op::kSqrt, {0x8000000000000000ull, 0x4000}, {0x0000000000000000ull, 0x0000}, 0x037f, {0xb504f333f9de6484ull, 0x3fff}, 0x0020},
    {Op::kSqrt, {0x8000000000000000ull, 0x4000}, {0x0000000000000000ull, 0x0000}, 0x027f, {0xb504f333f9de6800ull, 0x3fff}, 0x0220},
    {Op::kSqrt, {0x8000000000000000ull, 0xbfff}, {0x0000000000000000ull, 0x0000}, 0x037f, {0xc000000000000000ull, 0xffff}, 0x0001},
    {Op::kSqrt, {0x0000000000012345ull, 0x0000}, {0x0000000000000000ull, 0x0000}, 0x037f, {0xc116366e7da2e3b0ull, 0x1fe8}, 0x0022},
    {Op::kMul, {0x8000000000000000ull, 0x0001}, {0xc000000000000000ull, 0x3ffe}, 0x037f, {0x6000000000000000ull, 0x0000}, 0x0000},
    {Op::kMul, {0x8000000000000000ull, 0x0001}, {0x8000000000000000ull, 0x0001}, 0x037f, {0x0000000000000000ull, 0x0000}, 0x0030},
    {Op::kMul, {0xffffffffffffffffull, 0x7ffe}, {0x8000000000000000ull, 0x4000}, 0x0f7f, {0xffffffffffffffffull, 0x7ffe}, 0x0028},
    {Op::kMul, {0xffffffffffffffffull, 0x7ffe}, {0x8000000000000000ull, 0x4000}, 0x037f, {0x8000000000000000ull, 0x7fff}, 0x0228},
    {Op::kMul, {0x0000000000012345ull, 0x0000}, {0x8000000000000000ull, 0x3fff}, 0x037f, {0x0000000000012345ull, 0x0000}, 0x0002},
    {Op::kAdd, {0x0000000000012345ull, 0x0000}, {0x0000000000012345ull, 0x0000}, 0x037f, {0x000000000002468aull, 0x0000}, 0x0002},
    {Op::kRndint, {0xa000000000000000ull, 0x4000}, {0x0000000000000000ull, 0x0000}, 0x037f, {0x8000000000000000ull, 0x4000}, 0x0020},
    {Op::kRndint, {0xe000000000000000ull, 0x4000}, {0x0000000000000000ull, 0x0000}, 0x037f, {0x8000000000000000ull, 0x4001}, 0x0220},
    {Op::kRndint, {0xa000000000000000ull, 0xc000}, {0x0000000000000000ull, 0x0000}, 0x077f, {0xc000000000000000ull, 0xc000}, 0x0220},
    {Op::kRndint, {0xa000000000000000ull, 0xc000}, {0x0000000000000000ull, 0x0000}, 0x0b7f, {0x8000000000000000ull, 0xc000}, 0x0020},
    {Op::kRndint, {0x8000000000000000ull, 0xbffd}, {0x0000000000000000ull, 0x0000}, 0x0f7f, {0x0000000000000000ull, 0x8000}, 0x0020},
    {Op::kScale, {0xc000000000000000ull, 0x3fff}, {0x8020000000000000ull, 0xc00d}, 0x037f, {0x0000300000000000ull, 0x0000}, 0x0000},
    {Op::kScale, {0xc000000000000000ull, 0x3fff}, {0x8000000000000000ull, 0x400d}, 0x037f, {0x8000000000000000ull, 0x7fff}, 0x0228},
    {Op::kScale, {0xc000000000000000ull, 0x4000}, {0xb99999999999999aull, 0x4000}, 0x037f, {0xc000000000000000ull, 0x4002}, 0x0000},
    {Op::kPrem, {0xa000000000000000ull, 0x4002}, {0xc000000000000000ull, 0x4000}, 0x037f, {0x8000000000000000ull, 0x3fff}, 0x4200},
    {Op::kPrem, {0xa000000000000000ull, 0xc002}, {0xc000000000000000ull, 0x4000}, 0x037f, {0x8000000000000000ull, 0xbfff}, 0x4200},
    {Op::kPrem, {0x8000000000000000ull, 0x4063}, {0xc000000000000000ull, 0x4000}, 0x037f, {0x8000000000000000ull, 0x403f}, 0x0400},
    {Op::kPrem, {0x8000000000000000ull, 0x3fff}, {0x8000000000000000ull, 0x7fff}, 0x037f, {0x8000000000000000ull, 0x3fff}, 0x0000},
    {Op::kF2xm1, {0x8000000000000000ull, 0x3ffe}, {0x0000000000000000ull, 0x0000}, 0x037f, {0xd413cccfe7799211ull, 0x3ffd}, 0x0020},
    {Op::kF2xm1, {0x8000000000000000ull, 0xbfff}, {0x0000000000000000ull, 0x0000}, 0x037f, {0x8000000000000000ull, 0xbffe}, 0x0020},
    {Op::kYl2x, {0x8000000000000000ull, 0x3fff}, {0xa000000000000000ull, 0x4002}, 0x037f, {0xd49a784bcd1b8afeull, 0x4000}, 0x0020},
    {Op::kYl2x, {0xc000000000000000ull, 0x4000}, {0x8000000000000000ull, 0x4002}, 0x037f, {0x9000000000000000ull, 0x4002}, 0x0020},
    {Op::kYl2x, {0x8000000000000000ull, 0x3fff}, {0x0000000000000000ull, 0x0000}, 0x037f, {0x8000000000000000ull, 0xffff}, 0x0004},
    {Op::kYl2xp1, {0x8000000000000000ull, 0x3fff}, {0x8000000000000000ull, 0x3ffd}, 0x037f, {0xa4d3c25e68dc57f2ull, 0x3ffd}, 0x0020},
    {Op::kPatan, {0x8000000000000000ull, 0x3fff}, {0x8000000000000000ull, 0x3fff}, 0x037f, {0xc90fdaa22168c235ull, 0x3ffe}, 0x0220},
    {Op::kPatan, {0x8000000000000000ull, 0x3fff}, {0x0000000000000000ull, 0x8000}, 0x037f, {0xc90fdaa22168c235ull, 0x3fff}, 0x0220},
    {Op::kPatan, {0x0000000000000000ull, 0x8000}, {0x8000000000000000ull, 0xc000}, 0x037f, {0xc90fdaa22168c235ull, 0xc000}, 0x0220},
    {Op::kPtan, {0x8000000000000000ull, 0x3ffe}, {0x0000000000000000ull, 0x0000}, 0x037f, {0x8bda7adf9a3a5219ull, 0x3ffe}, 0x0220},
};

TEST(SoftFpu, GivesTheUnitsResults) {
  for (const Known& k : kKnown) {
    // Fresh for each row, so that no exception of an earlier row can stand in for one this row
    // should raise.
    uint16_t sw = 0;
    const Extended r = soft(k.op, k.a, k.b, k.cw, sw);
    // FPREM also reports through C0, C3 and C1 the low three bits of the quotient, and through C2
    // an unfinished reduction. 10 rem 3 has quotient 3, binary 011, so C3 and C1 are set: 0x4200.
    const uint16_t mask = k.op == Op::kPrem ? 0x473F : 0x023F;
    EXPECT_TRUE(same(r, k.result)) << "op " << int(k.op) << " " << show(k.a) << ", "
                                   << show(k.b) << " cw " << std::hex << k.cw << ": "
                                   << show(r) << " wanted " << show(k.result);
    // Checked apart from the value, since a correct result with wrong flags would still mislead a
    // guest that reads the status word.
    EXPECT_EQ(sw & mask, k.sw) << "op " << int(k.op) << " " << show(k.a) << ", " << show(k.b)
                               << " cw " << std::hex << k.cw;
  }
}

TEST(SoftFpu, StoresAndCompares) {
  // 2^200 is an ordinary number in the register format but far beyond the largest single, so
  // storing it must overflow.
  const Extended third{0xAAAAAAAAAAAAAAABull, 0x3FFD}, big{0x8000000000000000ull, 0x3FFF + 200};
  uint16_t sw = 0;
  // A double keeps 53 of the 64 significand bits. The eleven dropped here are 0x2AB, less than
  // half of 0x800, so the value rounds down: inexact is set and C1 stays clear.
  EXPECT_EQ(fpu_soft::to_double(third, 0x037F, sw), 0x3FD5555555555555ull);
  EXPECT_EQ(sw & 0x023F, 0x0020);
  EXPECT_EQ(fpu_soft::to_single(third, 0x0B7F, sw), 0x3EAAAAABu);  // rounded up
  EXPECT_EQ(sw & 0x023F, 0x0220);
  EXPECT_EQ(fpu_soft::to_single(big, 0x037F, sw), 0x7F800000u);  // overflow to infinity
  // Overflow (0x08) together with inexact (0x20).
  EXPECT_EQ(sw & 0x003F, 0x0028);
  EXPECT_EQ(fpu_soft::to_single(big, 0x0F7F, sw), 0x7F7FFFFFu);  // chop: the largest
  const Extended two_and_half{0xA000000000000000ull, 0x4000};
  EXPECT_EQ(fpu_soft::to_int16(two_and_half, 0x037F, sw), 2);  // tie to even
  // -2.5 rounded down moves away from zero to -3; to nearest, the tie would go to the even -2.
  EXPECT_EQ(fpu_soft::to_int32(Extended{0xA000000000000000ull, 0xC000}, 0x077F, sw), -3);
  EXPECT_EQ(fpu_soft::to_int16(Extended{0x8000000000000000ull, 0x3FFF + 15}, 0x037F, sw),
            int16_t(0x8000));  // 32768 does not fit: indefinite
  EXPECT_EQ(sw & 0x003F, 0x0001);
  // -32768 fits exactly but has the same bits as the indefinite value of the check before. Only
  // the status tells the two apart.
  EXPECT_EQ(fpu_soft::to_int16(Extended{0x8000000000000000ull, 0xBFFF + 15}, 0x037F, sw),
            -32768);
  // One sw serves the whole test, so these checks need every conversion to set the exceptions
  // afresh: the invalid flag left by 32768 must be gone here.
  EXPECT_EQ(sw & 0x003F, 0);
  EXPECT_EQ(fpu_soft::to_int64(Extended{0xC000000000000000ull, 0x7FFF}, 0x037F, sw),
            int64_t(0x8000000000000000ull));
  // C3 C2 C0: greater 000, less 001, equal 100, unordered 111.
  const Extended one{0x8000000000000000ull, 0x3FFF}, minus_zero{0, 0x8000};
  EXPECT_EQ(fpu_soft::compare(one, third, 0x037F), 0x0000);
  EXPECT_EQ(fpu_soft::compare(third, one, 0x037F), 0x0100);
  // The zeros have different encodings and must still compare equal.
  EXPECT_EQ(fpu_soft::compare(Extended{0, 0}, minus_zero, 0x037F), 0x4000);
  // compare returns the exceptions along with the condition codes: 0x4500 is unordered, and the
  // low 1 is the invalid operation that a NaN operand raises.
  EXPECT_EQ(fpu_soft::compare(one, Extended{0xC000000000000000ull, 0x7FFF}, 0x037F), 0x4501);
}

#ifdef KVN_TEST_HOST_X87

// Random register values weighted towards what goes wrong: denormals, the
// ends of the exponent range, infinities and NaNs, short significands, and
// operands close to each other.
class Operands {
 public:
  // The raw draws repeat exactly for a given seed. Those that go through
  // std::uniform_real_distribution in in() may differ between standard libraries, as its algorithm
  // is not fixed by the standard.
  explicit Operands(uint64_t seed) : rng_(seed) {}

  // Starts from a random significand with its integer bit set. Six of the sixteen choices then
  // build a special class of value; the other ten give ordinary numbers between about 2^-100 and
  // 2^100.
  Extended any() {
    Extended e{rng_() | (1ull << 63), 0};
    uint16_t exp;
    switch (rng_() % 16) {
      case 0:
        exp = 0;
        // A denormal has no integer bit. One in four is also shifted right by up to 63 places, to
        // reach the very smallest values.
        e.significand &= ~(1ull << 63);
        if (rng_() % 4 == 0) e.significand >>= rng_() % 64;
        break;
      case 1:
        exp = 0x7FFF;
        // A significand of just the integer bit makes an infinity; otherwise the random fraction
        // leaves a NaN.
        if (rng_() % 3 == 0) e.significand = 1ull << 63;
        break;
      case 2: exp = uint16_t(rng_() % 64); break;
      case 3: exp = uint16_t(0x7FFE - rng_() % 64); break;
      case 4: exp = 0, e.significand = 0; break;
      case 5:
        // Clears between 0 and 63 low bits. With 63 only the integer bit is left, a power of two.
        // Short significands with exponents from -4 to 3 make exact results and rounding ties far
        // more likely than random bits do.
        e.significand &= ~((1ull << (rng_() % 64)) - 1);
        exp = uint16_t(16383 + rng_() % 8 - 4);
        break;
      default: exp = uint16_t(16383 + int(rng_() % 200) - 100); break;
    }
    e.sign_exponent = uint16_t(exp | (rng_() % 2 ? 0x8000 : 0));
    return canonical(e);
  }

  // A value near `of`'s magnitude, for cancellation and FPREM.
  Extended near(Extended of, int spread) {
    Extended e = any();
    // The exponent lands between spread/4 above that of the other operand and spread - 1 -
    // spread/4 below it: +1 to -2 for a spread of 4, +35 to -104 for 140. spread must be positive,
    // as it is a divisor.
    const int exp = int(of.exponent()) - int(rng_() % spread) + spread / 4;
    // An exponent outside the normal range, or an infinite or NaN partner, has no useful
    // neighbour, so the unrelated value is returned as drawn.
    if (exp <= 0 || exp >= 0x7FFF || of.exponent() == 0x7FFF) return e;
    e.sign_exponent = uint16_t((e.sign_exponent & 0x8000) | exp);
    // any() may have drawn a zero or a denormal. With a normal exponent and no integer bit that
    // would be an unnormal, which the arithmetic is not meant to be handed.
    e.significand |= 1ull << 63;
    return e;
  }

  // Uniform in [lo, hi], sometimes pushed towards lo.
  Extended in(long double lo, long double hi) {
    std::uniform_real_distribution<double> u(0, 1);
    long double v = lo + (hi - lo) * static_cast<long double>(u(rng_));
    // Divides the width by a power of two from 2^0 to 2^59, so the values crowd towards lo; a
    // power of 0 gives hi itself.
    if (rng_() % 4 == 0) v = lo + (hi - lo) / static_cast<long double>(1ull << (rng_() % 60));
    Extended e = fpu_format::bits_of(v);
    // The uniform draw comes from a double, so this fills in the eleven low bits a double lacks.
    // It can carry a value slightly past hi, so callers' limits need a little room. A zero, as the
    // midpoint of a symmetric range can give, turns into a tiny denormal.
    e.significand ^= rng_() & 0x7FF;
    return canonical(e);
  }

  // All exceptions are masked, so each operation delivers its masked response. The precision field
  // 01 is reserved and is left out; all four rounding modes occur.
  uint16_t control() {
    static constexpr uint16_t kPrecision[3] = {0x0000, 0x0200, 0x0300};
    return uint16_t(0x007F | kPrecision[rng_() % 3] | ((rng_() % 4) << 10));
  }
  uint64_t next() { return rng_(); }

 private:
  // What the coprocessor hands the arithmetic: unnormals and pseudo-zeros
  // already taken by their values.
  static Extended canonical(Extended e) {
    return fpu_format::bits_of(fpu_format::normalized(fpu_format::from_bits(e)));
  }
  // One stream feeds every draw, so adding, removing or reordering calls in a test changes all the
  // operands that follow.
  std::mt19937_64 rng_;
};

// The counterpart of soft(): each case must call the function of the same name with the same
// operand order, or the comparison means nothing.
long double host_value(Op op, long double a, long double b, uint16_t cw, uint16_t& sw) {
  switch (op) {
    case Op::kAdd: return fpu_host::add(a, b, cw, sw);
    case Op::kSub: return fpu_host::sub(a, b, cw, sw);
    case Op::kMul: return fpu_host::mul(a, b, cw, sw);
    case Op::kDiv: return fpu_host::div(a, b, cw, sw);
    case Op::kSqrt: return fpu_host::sqrt(a, cw, sw);
    case Op::kRndint: return fpu_host::rndint(a, cw, sw);
    case Op::kScale: return fpu_host::scale(a, b, cw, sw);
    case Op::kPrem: return fpu_host::prem(a, b, cw, sw);
    case Op::kF2xm1: return fpu_host::f2xm1(a, cw, sw);
    case Op::kYl2x: return fpu_host::yl2x(a, b, cw, sw);
    case Op::kYl2xp1: return fpu_host::yl2xp1(a, b, cw, sw);
    case Op::kPatan: return fpu_host::patan(a, b, cw, sw);
    case Op::kPtan: return fpu_host::ptan(a, cw, sw);
  }
  return 0;
}

Extended host(Op op, Extended a, Extended b, uint16_t cw, uint16_t& sw) {
  // Clears the status itself, whereas soft() relies on its caller; either way both units start
  // from zero.
  sw = 0;
  return fpu_format::bits_of(
      host_value(op, fpu_format::from_bits(a), fpu_format::from_bits(b), cw, sw));
}

// Distance in units of the last place between two values of one sign.
uint64_t units_apart(Extended a, Extended b) {
  auto ordinal = [](Extended e) {
    // Denormals and normals in one sequence: exponent field, then the
    // significand without its integer bit.
    const uint64_t exp = e.exponent() == 0 ? 0 : e.exponent() - 1;
    return (exp << 63) + (e.exponent() == 0 ? e.significand : e.significand & ~(1ull << 63)) +
           (e.exponent() == 0 ? 0 : (1ull << 63));
  };
  // Opposite signs count as the greatest distance, even for +0 against -0, so a result with the
  // wrong sign can never pass as close.
  if (a.sign() != b.sign()) return ~0ull;
  const uint64_t x = ordinal(a), y = ordinal(b);
  return x > y ? x - y : y - x;
}

constexpr uint16_t kResultBits = 0x023F;  // exceptions and C1

TEST(SoftFpuVsHost, BasicOperationsAreBitIdentical) {
  Operands gen(20261226);
  // The operations that must agree bit for bit. At 120000 pairs each, the eight make 960000
  // comparisons.
  const Op ops[] = {Op::kAdd, Op::kSub, Op::kMul, Op::kDiv, Op::kSqrt, Op::kRndint, Op::kScale,
                    Op::kPrem};
  int failures = 0;
  for (const Op op : ops) {
    // The failure count is shared by all operations: after twenty mismatches the remaining loops
    // end at once and later operations go untested in that run.
    for (int i = 0; i < 120000 && failures < 20; ++i) {
      const Extended a = gen.any();
      // For a sum or difference, close exponents bring out cancellation. FPREM gets the wide
      // spread because it finishes in one step only while the exponents differ by less than 64,
      // and both outcomes are wanted.
      Extended b = gen.next() % 3 == 0 ? gen.near(a, op == Op::kPrem ? 140 : 4) : gen.any();
      const uint16_t cw = gen.control();
      uint16_t hs = 0, ss = 0;
      const Extended h = host(op, a, b, cw, hs), s = soft(op, a, b, cw, ss);
      uint16_t mask = kResultBits;
      if (op == Op::kPrem) {
        // Quotient bits and C2 count only where the host set them for this
        // operation (with a NaN they are left from before), and
        // how far one step of a large reduction goes is the unit's own
        // choice, so only that it is partial is compared.
        if ((hs & 0x0001) == 0 && !fpu_format::is_nan(fpu_format::from_bits(h))) mask = 0x473F;
        // Once the software unit reports a partial reduction, the remainders are not compared. The
        // opposite case, partial on the host alone, is still caught below, since C2 is in the
        // wider mask.
        if ((ss & 0x0400) != 0) {
          EXPECT_TRUE(hs & 0x0400);
          continue;
        }
      }
      if (!same(h, s) || (hs & mask) != (ss & mask)) {
        ++failures;
        ADD_FAILURE() << "op " << int(op) << " " << show(a) << ", " << show(b) << " cw "
                      << std::hex << cw << ": host " << show(h) << " sw " << hs << ", soft "
                      << show(s) << " sw " << ss;
      }
    }
  }
}

TEST(SoftFpuVsHost, ConversionsComparesAndSplitsAreBitIdentical) {
  Operands gen(7);
  int failures = 0;
  auto check = [&](const char* what, uint64_t h, uint64_t s, uint16_t hs, uint16_t ss,
                   Extended a, uint16_t cw, uint16_t mask) {
    if (h == s && (hs & mask) == (ss & mask)) return;
    // Unlike the loop in the test above, this one runs to its end; only the messages stop after
    // twenty.
    if (++failures > 20) return;
    ADD_FAILURE() << what << " " << show(a) << " cw " << std::hex << cw << ": host " << h
                  << " sw " << hs << ", soft " << s << " sw " << ss;
  };
  for (int i = 0; i < 100000; ++i) {
    Extended a = gen.any();
    // Most values from any() are far too large or too small for an integer. This range reaches
    // about ten times past the 64-bit limit, so conversions that fit and ones that overflow both
    // occur.
    if (gen.next() % 2) a = gen.in(-1e20L, 1e20L);
    // Random operands almost never match, so a third of the pairs are made equal to exercise that
    // outcome of the comparison.
    const Extended b = gen.next() % 3 == 0 ? a : gen.any();
    const uint16_t cw = gen.control();
    const long double la = fpu_format::from_bits(a), lb = fpu_format::from_bits(b);
    uint16_t hs = 0, ss = 0;
    check("single", fpu_host::to_single(la, cw, hs), fpu_soft::to_single(a, cw, ss), hs, ss, a,
          cw, kResultBits);
    check("double", fpu_host::to_double(la, cw, hs), fpu_soft::to_double(a, cw, ss), hs, ss, a,
          cw, kResultBits);
    // Going through the unsigned type of the same width keeps a negative result from being
    // sign-extended: -1 is compared and printed as ffff.
    check("int16", uint16_t(fpu_host::to_int16(la, cw, hs)),
          uint16_t(fpu_soft::to_int16(a, cw, ss)), hs, ss, a, cw, kResultBits);
    check("int32", uint32_t(fpu_host::to_int32(la, cw, hs)),
          uint32_t(fpu_soft::to_int32(a, cw, ss)), hs, ss, a, cw, kResultBits);
    check("int64", uint64_t(fpu_host::to_int64(la, cw, hs)),
          uint64_t(fpu_soft::to_int64(a, cw, ss)), hs, ss, a, cw, kResultBits);
    // The outcome is entirely in the returned status, so the values are given as 0. The mask takes
    // C3, C2 and C0 with the invalid and denormal exceptions.
    check("compare", 0, 0, fpu_host::compare(la, lb, cw), fpu_soft::compare(a, b, cw), a, cw,
          0x4503);
    long double he, hm;
    Extended se, sm;
    fpu_host::xtract(la, he, hm, cw, hs);
    fpu_soft::xtract(a, se, sm, cw, ss);
    // Two results are folded into one flag, so a mismatch is reported as host 1 against soft 0 and
    // not with the values themselves.
    const bool split_same = same(fpu_format::bits_of(he), se) && same(fpu_format::bits_of(hm), sm);
    check("xtract", split_same ? 0 : 1, 0, hs, ss, a, cw, kResultBits);
  }
  long double host_constants[7];
  Extended soft_constants[7];
  fpu_host::constants(host_constants);
  fpu_soft::constants(soft_constants);
  for (int i = 0; i < 7; ++i) {
    // Both sides must fill their arrays in the same order; a failure prints only the index.
    EXPECT_TRUE(same(fpu_format::bits_of(host_constants[i]), soft_constants[i])) << i;
  }
}

TEST(SoftFpuVsHost, TranscendentalsWithinOneUnit) {
  Operands gen(99);
  int failures = 0;
  auto run = [&](Op op, Extended a, Extended b) {
    // Rounded to nearest: within a unit of a result that is itself within
    // a unit, with the same exceptions apart from inexact.
    const uint16_t cw = uint16_t(gen.control() & ~0x0C00);
    uint16_t hs = 0, ss = 0;
    const Extended h = host(op, a, b, cw, hs), s = soft(op, a, b, cw, ss);
    // Identical bits pass first, which is the only way a NaN from the host can be matched: a
    // distance in units means nothing for it.
    const bool close = same(h, s) || (!fpu_format::is_nan(fpu_format::from_bits(h)) &&
                                      units_apart(h, s) <= 1);
    // 0x1F leaves out inexact, and C1 as well, since two neighbouring results may have been
    // rounded in different directions.
    if (close && (hs & 0x1F) == (ss & 0x1F)) return;
    if (++failures > 20) return;
    ADD_FAILURE() << "op " << int(op) << " " << show(a) << ", " << show(b) << " cw " << std::hex
                  << cw << ": host " << show(h) << " sw " << hs << ", soft " << show(s)
                  << " sw " << ss;
  };
  for (int i = 0; i < 40000; ++i) {
    // The instructions' ranges (F2XM1 to 1, FYL2XP1 inside (-1, ...), FPTAN
    // to pi/4) and, for the others, everything.
    run(Op::kF2xm1, gen.in(-0.999L, 0.999L), {});
    const Extended y = gen.any();
    run(Op::kYl2x, y, gen.next() % 8 == 0 ? gen.any() : gen.in(0, 1e30L));
    // FYL2XP1 is defined for x up to 1 - sqrt(2)/2, about 0.2929, in magnitude; 0.29 stays inside
    // even after the low bits are changed.
    Extended x = gen.next() % 8 == 0 ? gen.any() : gen.in(-0.29L, 0.29L);
    // Leaves out arguments below -1, where 1 + x is negative. A NaN fails the comparison too, so
    // it is not tried here.
    if (fpu_format::from_bits(x) >= -1) run(Op::kYl2xp1, y, x);
    run(Op::kPatan, gen.any(), gen.any());
    // Operands drawn over the whole exponent range mostly have extreme ratios, with angles near a
    // multiple of pi/2; these moderate ones reach the angles between.
    run(Op::kPatan, gen.in(-10, 10), gen.in(-10, 10));
    // Just below pi/4, about 0.7854, the upper end of the range that FPTAN takes on the 8087.
    x = gen.in(-0.785L, 0.785L);
    run(Op::kPtan, x, {});
  }
}

#endif  // KVN_TEST_HOST_X87

}  // namespace
}  // namespace kvn
