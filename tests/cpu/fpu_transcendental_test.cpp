// The transcendental instructions on the 8087's documented argument ranges,
// and FSQRT, FSCALE, FRNDINT, FXTRACT and FPREM.
#include <cfloat>
#include <cmath>
#include <utility>

#include "tests/cpu/fpu_test_support.h"

namespace kvn::fpu_test {
namespace {

// Within two units in the last place of the extended format.
::testing::AssertionResult Near(long double got, long double want) {
  // The tolerance is relative: at 1, where one unit is 2^-63, it allows two units. A want of zero
  // leaves no tolerance, and a NaN fails because its comparison is false.
  const long double tolerance = std::fabs(want) * 0x1p-62L;
  if (std::fabs(got - want) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << double(got) << " (" << ext_of(got) << "), want " << double(want) << " ("
         << ext_of(want) << ")";
}

TEST_F(FpuTest, FptanGivesTheRatioForArgumentsBelowQuarterPi) {
  struct Case {
    long double x, tan;
  };
  const Case cases[] = {{0.125L, 0.1256551365751309677926782L},
                        {0.5L, 0.5463024898437905132551795L},
                        {0.75L, 0.9315964599440724611652028L},
                        {0x1p-40L, 0x1p-40L}};
  for (const Case& c : cases) {
    SCOPED_TRACE(double(c.x));
    // FINIT empties the stack, clears the flags and restores the default control word, so no case
    // inherits anything from the one before.
    reg(0xDB, 0xE3);
    push(c.x);
    reg(0xD9, 0xF2);
    EXPECT_EQ(depth(), 2);
    // FPTAN leaves two numbers whose quotient ST(1)/ST(0) is the tangent. Dividing them avoids
    // demanding a particular denominator.
    EXPECT_TRUE(Near(fpu.st(1) / fpu.st(0), c.tan));
    EXPECT_EQ(flags() & ~PE, 0);
  }
  // Tangent of 0 is an exact 0 over 1.
  reg(0xDB, 0xE3);
  push(0);
  reg(0xD9, 0xF2);
  EXPECT_EQ(fpu.st(1), 0);
  EXPECT_EQ(fpu.st(0), 1);
  EXPECT_EQ(flags(), 0);
}

TEST_F(FpuTest, FptanEdges) {
  // Needs a free register for its second result; and infinity has no tangent.
  for (int i = 0; i < 8; ++i) push(0.5L);
  reg(0xD9, 0xF2);
  EXPECT_EQ(flags(), IE);
  EXPECT_EQ(st_ext(0), indefinite());
  reg(0xDB, 0xE3);
  push(INFINITY);
  reg(0xD9, 0xF2);
  EXPECT_EQ(flags(), IE);
  EXPECT_EQ(depth(), 2);
  EXPECT_EQ(st_ext(1), indefinite());
}

TEST_F(FpuTest, F2xm1) {
  struct Case {
    long double x, expected;
  };
  // The smallest argument checks relative accuracy: 2^x lies so close to 1 that forming it first
  // and then subtracting 1 would lose about 30 bits.
  const Case cases[] = {{0.25L, 0.1892071150027210667175L},
                        {0.5L, 0.4142135623730950488016887L},
                        {0x1p-30L, 6.455436169949115052981368e-10L}};
  for (const Case& c : cases) {
    reg(0xDB, 0xE3);
    push(c.x);
    reg(0xD9, 0xF0);
    EXPECT_TRUE(Near(fpu.st(0), c.expected)) << double(c.x);
    EXPECT_EQ(depth(), 1);
  }
  reg(0xDB, 0xE3);
  push(0);
  reg(0xD9, 0xF0);
  EXPECT_EQ(st_ext(0), ext_of(0.0L));
  // Beyond the documented range the value is still 2^x - 1.
  const std::pair<long double, long double> wide[] = {
      {3.0L, 7.0L}, {-2.0L, -0.75L}, {10.5L, 1447.15468787004937L}};
  for (const auto& [x, expected] : wide) {
    reg(0xDB, 0xE3);
    push(x);
    reg(0xD9, 0xF0);
    // The check is absolute and in double, since the last expected value is written with fewer
    // digits than Near would need.
    EXPECT_NEAR(double(fpu.st(0)), double(expected), 1e-9) << double(x);
  }
}

TEST_F(FpuTest, TwoOperandLogarithmsAndArctangent) {
  struct Case {
    const char* name;
    uint8_t modrm;
    long double st1, st0, expected;
    bool exact;
  };
  // FPATAN computes arctan(ST(1)/ST(0)), so 0.5 and 2 give arctan 0.25. FYL2X computes ST(1) *
  // log2(ST(0)), so 3 and 8 give 3 * 3 = 9. FYL2XP1 adds 1 to ST(0) first, so 0.25 gives log2
  // 1.25.
  const Case cases[] = {
      {"FPATAN 1/1", 0xF3, 1, 1, 0.78539816339744830961566084582L, false},
      {"FPATAN 0.5/2", 0xF3, 0.5L, 2, 0.2449786631268641541720825L, false},
      {"FPATAN tiny", 0xF3, 0x1p-20L, 1, 0.0000009536743164059608794206707L, false},
      {"FPATAN 0/1", 0xF3, 0, 1, 0, true},
      {"FYL2X 3*log2 8", 0xF1, 3, 8, 9, true},
      {"FYL2X log2 0.5", 0xF1, 1, 0.5L, -1, true},
      {"FYL2X log2 3", 0xF1, 1, 3, 1.584962500721156181453739L, false},
      {"FYL2XP1 log2 1.25", 0xF9, 1, 0.25L, 0.3219280948873623478703194L, false},
      {"FYL2XP1 log2 0.75", 0xF9, 1, -0.25L, -0.4150374992788438185462611L, false},
      {"FYL2XP1 tiny", 0xF9, 1, 0x1p-40L, 1.312123495961993599496003e-12L, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg(0xDB, 0xE3);
    // ST(1) goes in first because the second push moves it down. The instruction then replaces
    // both operands with one result, hence the depth of 1.
    push(c.st1);
    push(c.st0);
    reg(0xD9, c.modrm);
    EXPECT_EQ(depth(), 1);
    if (c.exact) {
      EXPECT_EQ(fpu.st(0), c.expected);
      EXPECT_EQ(flags() & ~PE, 0);  // precision may be reported all the same
    } else {
      EXPECT_TRUE(Near(fpu.st(0), c.expected));
    }
  }
}

TEST_F(FpuTest, LogarithmOutsideItsDomain) {
  struct Case {
    const char* name;
    long double x;
    Ext expected;
    uint16_t flags;
  };
  // A negative argument is an invalid operation, while zero is a pole: it reports a zero divide
  // and gives an infinity, negative here because the multiplier pushed first is +1.
  const Case cases[] = {
      {"log2 of -1", -1, indefinite(), IE},
      {"log2 of 0", 0, ext_of(-INFINITY), ZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg(0xDB, 0xE3);
    push(1);
    push(c.x);
    reg(0xD9, 0xF1);
    EXPECT_EQ(st_ext(0), c.expected);
    EXPECT_EQ(flags(), c.flags);
  }
}

TEST_F(FpuTest, SqrtScaleRound) {
  struct Case {
    const char* name;
    uint8_t modrm;
    long double st0, st1;
    uint16_t control;
    long double expected;
    uint16_t flags;
  };
  // The two roots of 2 differ by one in the last place, which shows that the rounding control
  // reaches the result. FSCALE drops the fraction of ST(1), so 2.7 scales 3 by 2^2 to 12, and
  // 2^20000 lies beyond the largest exponent, 16383. FRNDINT to nearest resolves the tie at 2.5 to
  // the even 2.
  const Case cases[] = {
      {"sqrt 0.25", 0xFA, 0.25L, 0, cw(kPc64, kNearest), 0.5L, 0},
      {"sqrt -0", 0xFA, -0.0L, 0, cw(kPc64, kNearest), -0.0L, 0},
      {"sqrt 2 extended", 0xFA, 2, 0, cw(kPc64, kNearest), 0xB.504F333F9DE6484p-3L, PE},
      {"sqrt 2 extended up", 0xFA, 2, 0, cw(kPc64, kUp), 0xB.504F333F9DE6485p-3L, PE},
      {"scale 1.5 by 4", 0xFD, 1.5L, 4, cw(kPc64, kNearest), 24, 0},
      {"scale by -3", 0xFD, 1, -3, cw(kPc64, kNearest), 0.125L, 0},
      {"scale by 2.7 uses 2", 0xFD, 3, 2.7L, cw(kPc64, kNearest), 12, 0},
      {"scale overflow", 0xFD, 1, 20000, cw(kPc64, kNearest), INFINITY, OE | PE},
      {"round 2.5 nearest", 0xFC, 2.5L, 0, cw(kPc64, kNearest), 2, PE},
      {"round 2.5 up", 0xFC, 2.5L, 0, cw(kPc64, kUp), 3, PE},
      {"round -2.5 down", 0xFC, -2.5L, 0, cw(kPc64, kDown), -3, PE},
      {"round -2.5 chop", 0xFC, -2.5L, 0, cw(kPc64, kChop), -2, PE},
      {"round -0.5 nearest keeps the sign", 0xFC, -0.5L, 0, cw(kPc64, kNearest), -0.0L, PE},
      {"round 7", 0xFC, 7, 0, cw(kPc64, kNearest), 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg(0xDB, 0xE3);
    // This must follow FINIT, which would reset the control word. The pushes after it are exact
    // loads, so neither rounding nor precision control alters the operands.
    set_cw(c.control);
    push(c.st1);
    push(c.st0);
    reg(0xD9, c.modrm);
    // Comparing bits is what tells -0 from 0; a floating-point comparison would accept either.
    EXPECT_EQ(st_ext(0), ext_of(c.expected));
    EXPECT_EQ(fpu.st(1), c.st1);
    EXPECT_EQ(flags(), c.flags);
  }
}

TEST_F(FpuTest, Fxtract) {
  // -12 is -1.5 * 2^3: the significand keeps the sign and ends on top, with the exponent below it.
  push(-12);
  reg(0xD9, 0xF4);
  EXPECT_EQ(fpu.st(0), -1.5L);
  EXPECT_EQ(fpu.st(1), 3);
  EXPECT_EQ(depth(), 2);
  // The 8087 splits a zero into two zeros with its sign.
  reg(0xDB, 0xE3);
  push(-0.0L);
  reg(0xD9, 0xF4);
  EXPECT_EQ(st_ext(0), ext_of(-0.0L));
  EXPECT_EQ(st_ext(1), ext_of(-0.0L));
  EXPECT_EQ(flags(), 0);
  // A denormal gives its true exponent.
  reg(0xDB, 0xE3);
  // The smallest normal number is 2^-16382, so this one has leading zeros in its significand. They
  // must be counted to reach -16400 and a significand of 1.
  push(0x1p-16400L);
  reg(0xD9, 0xF4);
  EXPECT_EQ(fpu.st(0), 1);
  EXPECT_EQ(fpu.st(1), -16400);
}

TEST_F(FpuTest, FpremRemainderAndQuotientBits) {
  struct Case {
    long double x, y, remainder;
    int quotient;  // low three bits
  };
  // The quotient is truncated toward zero and the remainder takes the sign of the dividend: -10 /
  // 3 gives -3 and leaves -1, with the magnitude 3 in the quotient bits.
  const Case cases[] = {
      {10, 3, 1, 3}, {-10, 3, -1, 3}, {7.5L, 2, 1.5L, 3}, {5, 1, 0, 5},
      {13, 2, 1, 6}, {2, 3, 2, 0},    {-0.0L, 3, -0.0L, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(double(c.x));
    reg(0xDB, 0xE3);
    push(c.y);
    push(c.x);
    reg(0xD9, 0xF8);
    EXPECT_EQ(st_ext(0), ext_of(c.remainder));
    EXPECT_EQ(fpu.st(1), c.y);
    EXPECT_EQ(cond() & C2, 0);
    // C0, C3 and C1 hold quotient bits 2, 1 and 0. For 13 / 2 the quotient 6 is binary 110, so C0
    // and C3 are set and C1 is clear.
    const int q = ((cond() & C0) ? 4 : 0) | ((cond() & C3) ? 2 : 0) | ((cond() & C1) ? 1 : 0);
    EXPECT_EQ(q, c.quotient);
  }
}

TEST_F(FpuTest, FpremReducesInPartsForFarApartExponents) {
  push(3);
  // 2^200 and 3 = 1.5 * 2^1 have exponents 199 apart. One FPREM lowers the difference by at most
  // 63, so at least four are needed.
  push(0x1p200L);
  reg(0xD9, 0xF8);
  EXPECT_TRUE(cond() & C2);  // only a partial remainder so far
  const long double partial = fpu.st(0);
  EXPECT_LT(partial, 0x1p200L);
  int rounds = 1;
  // Each pass continues from the partial remainder in ST(0), with the divisor still in ST(1). The
  // limit of 20 ends the loop if C2 stays set, and the check after it then fails.
  while ((cond() & C2) && rounds < 20) {
    reg(0xD9, 0xF8);
    ++rounds;
  }
  EXPECT_EQ(cond() & C2, 0);
  EXPECT_EQ(fpu.st(0), 1);  // 2^200 = 4^100 = 1 (mod 3)
  // Remainder by zero, or of an infinity, is invalid.
  for (const long double bad : {0.0L, -0.0L}) {
    reg(0xDB, 0xE3);
    push(bad);
    push(5);
    reg(0xD9, 0xF8);
    EXPECT_EQ(flags(), IE);
    EXPECT_EQ(st_ext(0), indefinite());
  }
  reg(0xDB, 0xE3);
  push(3);
  push(INFINITY);
  reg(0xD9, 0xF8);
  EXPECT_EQ(flags(), IE);
}

}  // namespace
}  // namespace kvn::fpu_test
