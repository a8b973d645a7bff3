// Memory formats in and out: exact widening, rounding on the way out,
// integers, packed decimal, and the register moves.
#include <cfloat>
#include <cmath>

#include "tests/cpu/fpu_test_support.h"

namespace kvn::fpu_test {
namespace {

// Expected values are raw significand and sign-exponent pairs, since a floating compare could not
// tell a kept NaN payload from a lost one. The smallest single denormal, 2^-149, becomes a normal
// number with significand 1<<63 and exponent 0x3FFF - 149, and reports DE. The double pattern 3 is
// 3 * 2^-1074 = 1.5 * 2^-1073, hence 3<<62 and the + 1 in its exponent.
TEST_F(FpuTest, RealLoadsWidenExactly) {
  struct Case {
    const char* name;
    bool single;
    uint64_t bits;
    Ext expected;
    uint16_t flags;
  };
  const Case cases[] = {
      {"single 1.5", true, 0x3FC00000, {0xC000000000000000ull, 0x3FFF}, 0},
      {"single -0", true, 0x80000000, {0, 0x8000}, 0},
      {"single smallest denormal", true, 0x00000001, {1ull << 63, 0x3FFF - 149}, DE},
      {"single inf", true, 0xFF800000, {1ull << 63, 0xFFFF}, 0},
      {"single NaN keeps its payload", true, 0x7F800001, {(1ull << 63) | (1ull << 40), 0x7FFF},
       0},
      {"double pi", false, 0x400921FB54442D18ull, {0xC90FDAA22168C000ull, 0x4000}, 0},
      {"double denormal", false, 0x0000000000000003ull, {3ull << 62, 0x3FFF - 1074 + 1}, DE},
      {"double max", false, 0x7FEFFFFFFFFFFFFFull, {0xFFFFFFFFFFFFF800ull, 0x43FE}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // FINIT clears the flags, which otherwise stay set: DE from a denormal would show up in the
    // next case.
    reg(0xDB, 0xE3);
    // A single's pattern sits in the low four bytes of the 64-bit field, which come first on a
    // little-endian host.
    put_bytes(0x0200, &c.bits, c.single ? 4 : 8);
    memop(c.single ? 0xD9 : 0xDD, 0, 0x0200);
    EXPECT_EQ(st_ext(0), c.expected);
    EXPECT_EQ(flags(), c.flags);
  }
}

TEST_F(FpuTest, ExtendedMovesAreBitExact) {
  // Unnormals and NaNs included: FLD and FSTP of 80 bits never touch them.
  const Ext values[] = {{0x0000000000001234ull, 0x4001},
                        {0x8000000000000001ull, 0x7FFF},
                        {0x0000000000000000ull, 0x3FFF},
                        {0x8000000000000000ull, 0x0000}};
  for (const Ext& v : values) {
    push_ext(v);
    EXPECT_EQ(pop_ext(), v);
  }
  // Flags accumulate until cleared, so one check after the loop covers each value.
  EXPECT_EQ(flags(), 0);
}

TEST_F(FpuTest, RealStoresRoundUnderControl) {
  struct Case {
    const char* name;
    long double value;
    uint16_t rounding;
    bool single;
    uint64_t bits;
    uint16_t flags;
  };
  // 2^-40 is beyond a single's 23 fraction bits but within a double's 52, where it is bit 12
  // (0x1000). The same value is therefore inexact as a single and exact, without PE, as a double.
  const long double just_above_one = 1 + 0x1p-40L;
  // 1e39 lies above the largest single: nearest gives infinity, chopping the largest finite value,
  // and both report OE with PE. 0x1.8p-1074 is halfway between one and two units of the smallest
  // double denormal, and the tie goes to the even pattern, 2.
  const Case cases[] = {
      {"single nearest", just_above_one, kNearest, true, 0x3F800000, PE},
      {"single up", just_above_one, kUp, true, 0x3F800001, PE},
      {"single -x down", -just_above_one, kDown, true, 0xBF800001, PE},
      {"single -x chop", -just_above_one, kChop, true, 0xBF800000, PE},
      {"double up", just_above_one, kUp, false, 0x3FF0000000001000ull, 0},
      {"double 1+2^-60 up", 1 + 0x1p-60L, kUp, false, 0x3FF0000000000001ull, PE},
      {"single overflow", 1e39L, kNearest, true, 0x7F800000, OE | PE},
      {"single overflow chopped", 1e39L, kChop, true, 0x7F7FFFFF, OE | PE},
      {"double underflow to denormal", 0x1.8p-1074L, kNearest, false, 0x2, UE | PE},
      {"single NaN is no invalid operation", NAN, kNearest, true, 0x7FC00000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg(0xDB, 0xE3);
    // The control word has to follow FINIT, which would put the default rounding back.
    set_cw(cw(kPc64, c.rounding));
    push(c.value);
    // The single store fills only four of these bytes, so the rest must be zero for the 64-bit
    // compare.
    uint64_t got = 0;
    if (c.single) {
      memop(0xD9, 3);
      get_bytes(kScratch, &got, 4);
    } else {
      got = store_double();
    }
    EXPECT_EQ(got, c.bits);
    EXPECT_EQ(flags(), c.flags);
    // Masked overflow and underflow still complete the store, so the value is popped in those
    // cases too.
    EXPECT_EQ(depth(), 0);
  }
}

TEST_F(FpuTest, IntegerLoadsAndStores) {
  // FILD of each size, then FISTP of each size under each rounding mode.
  put16(0x0200, uint16_t(-32768));
  memop(0xDF, 0, 0x0200);
  EXPECT_EQ(fpu.st(0), -32768);
  const int32_t i32 = -2000000000;
  put_bytes(0x0200, &i32, 4);
  memop(0xDB, 0, 0x0200);
  EXPECT_EQ(fpu.st(0), -2000000000);
  // The low 1 would be lost in a double's 53-bit significand, so the round trip through m64 shows
  // that the full extended precision is kept.
  const int64_t i64 = (int64_t(1) << 62) + 1;  // needs all 64 significand bits
  put_bytes(0x0200, &i64, 8);
  memop(0xDF, 5, 0x0200);
  memop(0xDF, 7, 0x0210);
  int64_t back;
  get_bytes(0x0210, &back, 8);
  EXPECT_EQ(back, i64);

  struct Case {
    long double value;
    uint16_t rounding;
    int64_t expected;
  };
  // The ties 2.5 and 3.5 go to 2 and 4, which tells round-to-even from rounding halves up. The
  // negative rows separate down (-3) from chop (-2), which agree on positive values.
  const Case cases[] = {
      {2.5L, kNearest, 2}, {3.5L, kNearest, 4},  {2.5L, kDown, 2},  {2.5L, kUp, 3},
      {2.5L, kChop, 2},    {-2.5L, kNearest, -2}, {-2.5L, kDown, -3}, {-2.5L, kUp, -2},
      {-2.5L, kChop, -2},  {-0.4L, kUp, 0},
  };
  for (const Case& c : cases) {
    for (int size : {16, 32, 64}) {
      SCOPED_TRACE(testing::Message() << double(c.value) << " rc " << c.rounding << " m" << size);
      reg(0xDB, 0xE3);
      set_cw(cw(kPc64, c.rounding));
      push(c.value);
      int64_t got = 0;
      if (size == 16) {
        memop(0xDF, 3, 0x0220);
        // The cast extends the sign: a stored 0xFFFE has to compare as -2, not 65534.
        got = int16_t(get16(0x0220));
      } else if (size == 32) {
        memop(0xDB, 3, 0x0220);
        int32_t v;
        get_bytes(0x0220, &v, 4);
        got = v;
      } else {
        memop(0xDF, 7, 0x0220);
        get_bytes(0x0220, &got, 8);
      }
      EXPECT_EQ(got, c.expected);
      // Every value in the table has a fraction, so PE is due at each size and in each mode.
      EXPECT_EQ(flags(), PE);
    }
  }
}

// The masked response to an integer that does not fit, an infinity or a NaN is the most negative
// value of the destination's width. 2^32 is a telling case: its low 32 bits are zero, so a store
// that merely truncated would write 0 instead of 0x80000000.
TEST_F(FpuTest, IntegerStoreOutOfRangeIsInvalid) {
  struct Case {
    long double value;
    uint8_t opcode;
    int regfield;
    unsigned size;
    uint64_t expected;
  };
  const Case cases[] = {
      {32768, 0xDF, 3, 2, 0x8000},
      {-32769, 0xDF, 2, 2, 0x8000},
      {4294967296.0L, 0xDB, 3, 4, 0x80000000u},
      {0x1p63L, 0xDF, 7, 8, 0x8000000000000000ull},
      {INFINITY, 0xDB, 2, 4, 0x80000000u},
      {NAN, 0xDF, 3, 2, 0x8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(double(c.value));
    reg(0xDB, 0xE3);
    push(c.value);
    memop(c.opcode, c.regfield, 0x0220);
    uint64_t got = 0;
    get_bytes(0x0220, &got, c.size);
    EXPECT_EQ(got, c.expected);
    EXPECT_TRUE(flags() & IE);
  }
  // -32768 itself fits.
  reg(0xDB, 0xE3);
  // The bytes are the same 0x8000 that the invalid cases write, so only the clear flags show that
  // this store was a valid one.
  push(-32768);
  memop(0xDF, 3, 0x0220);
  EXPECT_EQ(get16(0x0220), 0x8000);
  EXPECT_EQ(flags(), 0);
}

// The image holds two digits per byte, lowest pair first, with the sign in the top bit of byte 9:
// -42 is 0x42 in byte 0 and 0x80 in byte 9. Eighteen digits is the limit, so 10^18 and NaN give
// the indefinite pattern and IE.
TEST_F(FpuTest, PackedDecimal) {
  struct Case {
    const char* name;
    long double value;
    uint16_t rounding;
    uint8_t bytes[10];
    uint16_t flags;
  };
  const Case cases[] = {
      {"zero", 0, kNearest, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}, 0},
      {"minus zero", -0.0L, kNearest, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, 0},
      {"1234567890", 1234567890, kNearest, {0x90, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0}, 0},
      {"-42", -42, kNearest, {0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, 0},
      {"18 nines", 999999999999999999.0L, kNearest,
       {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0}, 0},
      {"2.5 nearest", 2.5L, kNearest, {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}, PE},
      {"2.5 up", 2.5L, kUp, {0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0}, PE},
      {"-7.5 down", -7.5L, kDown, {0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, PE},
      {"10^18 is too big", 1e18L, kNearest, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF}, IE},
      {"NaN", NAN, kNearest, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF}, IE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg(0xDB, 0xE3);
    set_cw(cw(kPc64, c.rounding));
    push(c.value);
    memop(0xDF, 6, 0x0300);  // FBSTP
    uint8_t got[10];
    get_bytes(0x0300, got, 10);
    EXPECT_EQ(std::memcmp(got, c.bytes, 10), 0);
    EXPECT_EQ(flags(), c.flags);
    EXPECT_EQ(depth(), 0);
    // The indefinite pattern is not a decimal number, so there is nothing to load back.
    if (c.flags & IE) continue;
    memop(0xDF, 4, 0x0300);  // FBLD gives back the integer
    // After an inexact store the memory holds the rounded integer, 2 for 2.5, so only exact cases
    // can return the original value.
    if (c.flags == 0) {
      EXPECT_EQ(fpu.st(0), c.value);
    }
    // Zero and minus zero compare equal; the sign bit is what tells them apart.
    EXPECT_EQ(std::signbit(fpu.st(0)), std::signbit(c.value));
  }
  // FBLD of all digits.
  const uint8_t digits[10] = {0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x43, 0x65, 0x87, 0x80};
  // Read from byte 8 down to byte 0, the pairs are 87 65 43 21 09 87 65 43 21, and 0x80 in byte 9
  // makes the number negative.
  put_bytes(0x0300, digits, 10);
  memop(0xDF, 4, 0x0300);
  EXPECT_EQ(fpu.st(0), -876543210987654321.0L);
}

// The trailing comments list the stack from ST(0) down. TOP starts at 0 and falls by one per push,
// so it is 5 once three registers are left.
TEST_F(FpuTest, RegisterMoves) {
  push(1);
  push(2);
  push(3);                 // 3 2 1
  reg(0xD9, 0xC2);         // FLD ST(2): 1 3 2 1
  EXPECT_EQ(fpu.st(0), 1);
  reg(0xD9, 0xC9);         // FXCH: 3 1 2 1
  EXPECT_EQ(fpu.st(0), 3);
  EXPECT_EQ(fpu.st(1), 1);
  reg(0xDD, 0xD2);         // FST ST(2): 3 1 3 1
  EXPECT_EQ(fpu.st(2), 3);
  reg(0xDD, 0xDB);         // FSTP ST(3): 1 3 3
  EXPECT_EQ(depth(), 3);
  EXPECT_EQ(fpu.st(2), 3);
  reg(0xD9, 0xE0);         // FCHS
  EXPECT_EQ(fpu.st(0), -1);
  reg(0xD9, 0xE1);         // FABS
  EXPECT_EQ(fpu.st(0), 1);
  // FFREE only marks the register empty and leaves TOP alone, so depth drops to 2 while the hole
  // stays between two full registers.
  reg(0xDD, 0xC1);         // FFREE ST(1)
  EXPECT_EQ(depth(), 2);
  // This moves TOP from 5 to 6 without changing tags, unlike a pop. Pointing at an empty register
  // is no stack fault by itself, as the final flags check confirms.
  reg(0xD9, 0xF7);         // FINCSTP: ST is now the freed register
  EXPECT_EQ((sw() >> 11) & 7, 6);
  reg(0xD9, 0xF6);         // FDECSTP
  EXPECT_EQ((sw() >> 11) & 7, 5);
  EXPECT_EQ(flags(), 0);
}

// The table holds the constants rounded to nearest: pi's significand runs on as C90FDAA22168C234
// C4..., so its last digit becomes 5.
TEST_F(FpuTest, Constants) {
  struct Case {
    uint8_t modrm;
    Ext value;
  };
  const Case cases[] = {
      {0xE8, {0x8000000000000000ull, 0x3FFF}},  // 1
      {0xE9, {0xD49A784BCD1B8AFEull, 0x4000}},  // log2 10
      {0xEA, {0xB8AA3B295C17F0BCull, 0x3FFF}},  // log2 e
      {0xEB, {0xC90FDAA22168C235ull, 0x4000}},  // pi
      {0xEC, {0x9A209A84FBCFF799ull, 0x3FFD}},  // log10 2
      {0xED, {0xB17217F7D1CF79ACull, 0x3FFE}},  // ln 2
      {0xEE, {0, 0}},                           // +0
  };
  // Nothing is popped between loads. The seven constants fit in the eight registers, but a table
  // of more than eight would overflow the stack and read back the indefinite.
  for (const Case& c : cases) {
    reg(0xD9, c.modrm);
    EXPECT_EQ(st_ext(0), c.value) << std::hex << int(c.modrm);
  }
}

}  // namespace
}  // namespace kvn::fpu_test
