// The four operations in every encoding, rounding and precision control,
// compares, and the 8087's infinity and NaN rules.
#include <cfloat>
#include <cmath>

#include "tests/cpu/fpu_test_support.h"

namespace kvn::fpu_test {
namespace {

TEST_F(FpuTest, InitialStateIsThe8087s) {
  EXPECT_EQ(fpu.control_word(), 0x03FF);
  EXPECT_EQ(fpu.status_word(), 0);
  EXPECT_EQ(fpu.tag_word(), 0xFFFF);
  push(5);
  set_cw(0x1234);
  reg(0xDB, 0xE3);  // FINIT
  EXPECT_EQ(fpu.control_word(), 0x03FF);
  EXPECT_EQ(fpu.status_word(), 0);
  EXPECT_EQ(fpu.tag_word(), 0xFFFF);
}

// Every encoding of the six operations with ST = 8 and the other operand 2
// (ST(1) for register forms, the memory operand for the others), so that
// an operand-order mix-up shows as a wrong sign or reciprocal.
struct Form {
  const char* name;
  uint8_t opcode;
  int modrm;      // register form, or -1 for a memory form with `regfield`
  int regfield;
  int format;     // memory: 0 m32real 1 m64real 2 m32int 3 m16int
  long double result;
  int result_reg;  // where the result is after the instruction
  int depth;
};

const Form kForms[] = {
    {"FADD st,st1", 0xD8, 0xC1, 0, 0, 10, 0, 2},
    {"FMUL st,st1", 0xD8, 0xC9, 0, 0, 16, 0, 2},
    {"FSUB st,st1", 0xD8, 0xE1, 0, 0, 6, 0, 2},
    {"FSUBR st,st1", 0xD8, 0xE9, 0, 0, -6, 0, 2},
    {"FDIV st,st1", 0xD8, 0xF1, 0, 0, 4, 0, 2},
    {"FDIVR st,st1", 0xD8, 0xF9, 0, 0, 0.25L, 0, 2},
    {"FADD st1,st", 0xDC, 0xC1, 0, 0, 10, 1, 2},
    {"FMUL st1,st", 0xDC, 0xC9, 0, 0, 16, 1, 2},
    {"FSUBR st1,st", 0xDC, 0xE1, 0, 0, 6, 1, 2},
    {"FSUB st1,st", 0xDC, 0xE9, 0, 0, -6, 1, 2},
    {"FDIVR st1,st", 0xDC, 0xF1, 0, 0, 4, 1, 2},
    {"FDIV st1,st", 0xDC, 0xF9, 0, 0, 0.25L, 1, 2},
    {"FADDP", 0xDE, 0xC1, 0, 0, 10, 0, 1},
    {"FMULP", 0xDE, 0xC9, 0, 0, 16, 0, 1},
    {"FSUBRP", 0xDE, 0xE1, 0, 0, 6, 0, 1},
    {"FSUBP", 0xDE, 0xE9, 0, 0, -6, 0, 1},
    {"FDIVRP", 0xDE, 0xF1, 0, 0, 4, 0, 1},
    {"FDIVP", 0xDE, 0xF9, 0, 0, 0.25L, 0, 1},
    {"FSUB m32", 0xD8, -1, 4, 0, 6, 0, 2},
    {"FSUBR m32", 0xD8, -1, 5, 0, -6, 0, 2},
    {"FDIV m64", 0xDC, -1, 6, 1, 4, 0, 2},
    {"FDIVR m64", 0xDC, -1, 7, 1, 0.25L, 0, 2},
    {"FIADD m32", 0xDA, -1, 0, 2, 10, 0, 2},
    {"FIMUL m32", 0xDA, -1, 1, 2, 16, 0, 2},
    {"FISUBR m32", 0xDA, -1, 5, 2, -6, 0, 2},
    {"FIDIV m16", 0xDE, -1, 6, 3, 4, 0, 2},
    {"FISUB m16", 0xDE, -1, 4, 3, 6, 0, 2},
    {"FIDIVR m16", 0xDE, -1, 7, 3, 0.25L, 0, 2},
};

TEST_F(FpuTest, OperationsInEveryEncoding) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    reg(0xDB, 0xE3);
    push(7);  // something below, to see that nothing else changes
    push(2);
    push(8);
    if (f.modrm < 0) {
      const uint16_t off = 0x0200;
      switch (f.format) {
        case 0: { float v = 2; put_bytes(off, &v, 4); break; }
        case 1: { double v = 2; put_bytes(off, &v, 8); break; }
        case 2: { int32_t v = 2; put_bytes(off, &v, 4); break; }
        default: put16(off, 2); break;
      }
      memop(f.opcode, f.regfield, off);
    } else {
      reg(f.opcode, uint8_t(f.modrm));
    }
    EXPECT_EQ(fpu.st(f.result_reg), f.result);
    EXPECT_EQ(depth(), f.depth + 1);
    EXPECT_EQ(fpu.st(f.depth), 7);
    EXPECT_EQ(flags(), 0);
  }
}

// Rounding and precision control on the basic operations: the results are
// exact 8087 results, and with 53-bit precision a stored double is the
// correctly rounded IEEE double.
struct Rounded {
  const char* name;
  uint8_t modrm;  // D8 form on ST, ST(1)
  long double a, b;
  uint16_t control;
  long double expected;
  uint16_t flags;
};

const Rounded kRounded[] = {
    {"1+2^-60 extended", 0xC1, 1, 0x1p-60L, cw(kPc64, kNearest), 1 + 0x1p-60L, 0},
    {"1+2^-60 double", 0xC1, 1, 0x1p-60L, cw(kPc53, kNearest), 1, PE},
    {"1+2^-60 double up", 0xC1, 1, 0x1p-60L, cw(kPc53, kUp), 1 + 0x1p-52L, PE},
    {"1+2^-60 single up", 0xC1, 1, 0x1p-60L, cw(kPc24, kUp), 1 + 0x1p-23L, PE},
    {"1-2^-60 double down", 0xC1, 1, -0x1p-60L, cw(kPc53, kDown), 1 - 0x1p-53L, PE},
    {"1-2^-60 double chop", 0xC1, 1, -0x1p-60L, cw(kPc53, kChop), 1 - 0x1p-53L, PE},
    {"1-2^-60 double nearest", 0xC1, 1, -0x1p-60L, cw(kPc53, kNearest), 1, PE},
    {"1/3 single", 0xF1, 1, 3, cw(kPc24, kNearest), 0x1.555556p-2L, PE},
    {"1/3 single chop", 0xF1, 1, 3, cw(kPc24, kChop), 0x1.555554p-2L, PE},
    {"1/3 extended", 0xF1, 1, 3, cw(kPc64, kNearest), 0xA.AAAAAAAAAAAAAABp-5L, PE},
    {"-1/3 extended down", 0xF1, -1, 3, cw(kPc64, kDown), -0xA.AAAAAAAAAAAAAABp-5L, PE},
    {"-1/3 extended up", 0xF1, -1, 3, cw(kPc64, kUp), -0xA.AAAAAAAAAAAAAAAp-5L, PE},
    {"half-way to even", 0xC1, 1, 0x1p-53L, cw(kPc53, kNearest), 1, PE},
    {"half-way up to even", 0xC1, 1 + 0x1p-52L, 0x1p-53L, cw(kPc53, kNearest), 1 + 0x1p-51L,
     PE},
    {"x-x is +0", 0xE1, 5, 5, cw(kPc64, kNearest), 0.0L, 0},
    {"x-x is -0 rounding down", 0xE1, 5, 5, cw(kPc64, kDown), -0.0L, 0},
    {"divide by zero", 0xF1, -1, 0, cw(kPc64, kNearest), -INFINITY, ZE},
    {"0/0", 0xF1, 0, 0, cw(kPc64, kNearest), NAN, IE},
    {"overflow", 0xC9, 0x1p16000L, 0x1p16000L, cw(kPc64, kNearest), INFINITY, OE | PE},
    {"overflow chopped", 0xC9, 0x1p16000L, 0x1p16000L, cw(kPc64, kChop), LDBL_MAX, OE | PE},
    {"exact tiny result is no underflow", 0xC9, 0x1p-16000L, 0x1p-400L, cw(kPc64, kNearest),
     0x1p-16400L, 0},
    {"underflow", 0xC9, 0x1.8p-16000L, 0x1p-445L, cw(kPc64, kNearest), 0x1p-16444L, UE | PE},
    {"denormal operand", 0xC1, 0x1p-16400L, 0, cw(kPc64, kNearest), 0x1p-16400L, DE},
};

TEST_F(FpuTest, RoundingAndPrecisionControl) {
  for (const Rounded& r : kRounded) {
    SCOPED_TRACE(r.name);
    reg(0xDB, 0xE3);
    set_cw(r.control);
    push(r.b);
    push(r.a);
    reg(0xD8, r.modrm);
    if (std::isnan(r.expected)) {
      EXPECT_EQ(st_ext(0), indefinite());
    } else {
      EXPECT_EQ(st_ext(0), ext_of(r.expected));
    }
    EXPECT_EQ(flags(), r.flags);
  }
}

TEST_F(FpuTest, DoublePrecisionStoresAreIeeeDoubles) {
  set_cw(cw(kPc53, kNearest));
  push_double(0.1);
  push_double(0.2);
  reg(0xDE, 0xC1);
  EXPECT_EQ(store_double(), bits_of_double(0.1 + 0.2));
  push_double(1);
  push_double(3);
  reg(0xDE, 0xF9);
  EXPECT_EQ(store_double(), bits_of_double(1.0 / 3.0));
  push_double(2);
  reg(0xD9, 0xFA);  // FSQRT
  EXPECT_EQ(store_double(), bits_of_double(std::sqrt(2.0)));
}

TEST_F(FpuTest, NaNOperandsAreInvalidOperations) {
  // The 8087 knows no quiet NaN: any NaN operand signals, and the masked
  // response passes a NaN on.
  push_ext({0xC000000000000001ull, 0x7FFF});
  push(1);
  reg(0xD8, 0xC1);
  EXPECT_EQ(flags(), IE);
  EXPECT_EQ(st_ext(0).se, 0x7FFF);
  EXPECT_EQ(st_ext(0).sig, 0xC000000000000001ull);
}

TEST_F(FpuTest, InfinityControl) {
  struct Case {
    const char* name;
    bool affine;
    long double a, b;
    uint8_t opcode, modrm;
    long double expected;  // NaN: the indefinite
    uint16_t flags;
  };
  const Case cases[] = {
      {"inf+inf affine", true, INFINITY, INFINITY, 0xD8, 0xC1, INFINITY, 0},
      {"inf+inf projective", false, INFINITY, INFINITY, 0xD8, 0xC1, NAN, IE},
      {"inf-(-inf) projective", false, INFINITY, -INFINITY, 0xD8, 0xE1, NAN, IE},
      {"inf-inf affine", true, INFINITY, INFINITY, 0xD8, 0xE1, NAN, IE},
      {"inf+1 projective", false, INFINITY, 1, 0xD8, 0xC1, INFINITY, 0},
      {"-inf*2 projective keeps the sign", false, -INFINITY, 2, 0xD8, 0xC9, -INFINITY, 0},
      {"sqrt inf affine", true, INFINITY, 0, 0xD9, 0xFA, INFINITY, 0},
      {"sqrt inf projective", false, INFINITY, 0, 0xD9, 0xFA, NAN, IE},
      {"sqrt -1", true, -1, 0, 0xD9, 0xFA, NAN, IE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg(0xDB, 0xE3);
    set_cw(c.affine ? 0x133F : 0x033F);
    push(c.b);
    push(c.a);
    reg(c.opcode, c.modrm);
    if (std::isnan(c.expected)) {
      EXPECT_EQ(st_ext(0), indefinite());
    } else {
      EXPECT_EQ(fpu.st(0), c.expected);
    }
    EXPECT_EQ(flags(), c.flags);
  }
}

TEST_F(FpuTest, Compares) {
  constexpr uint16_t kGreater = 0, kLess = C0, kEqual = C3, kUnordered = C3 | C2 | C0;
  const long double nan = NAN;
  struct Case {
    const char* name;
    bool affine;
    long double st, other;
    uint16_t conditions, flags;
  };
  const Case cases[] = {
      {"greater", true, 3, 2, kGreater, 0},
      {"less", true, -3, 2, kLess, 0},
      {"equal", true, 2, 2, kEqual, 0},
      {"zeros are equal", true, -0.0L, 0.0L, kEqual, 0},
      {"NaN", true, nan, 2, kUnordered, IE},
      {"affine -inf below everything", true, -INFINITY, -LDBL_MAX, kLess, 0},
      {"projective inf vs number", false, INFINITY, 2, kUnordered, IE},
      {"projective inf vs inf", false, INFINITY, -INFINITY, kEqual, 0},
      {"denormal", true, 0x1p-16400L, 0, kGreater, DE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // FCOM ST(1), FCOMP m64, FCOMPP, FICOM: the same answers, different pops.
    for (int form = 0; form < 3; ++form) {
      reg(0xDB, 0xE3);
      set_cw(c.affine ? 0x133F : 0x033F);
      push(c.other);
      push(c.st);
      int depth_after = 2;
      if (form == 0) {
        reg(0xD8, 0xD1);
      } else if (form == 1) {
        double d = double(c.other);
        if (!std::isnan(c.other) && static_cast<long double>(d) != c.other) continue;
        put_bytes(0x0200, &d, 8);
        memop(0xDC, 3, 0x0200);
        depth_after = 1;
      } else {
        reg(0xDE, 0xD9);
        depth_after = 0;
      }
      EXPECT_EQ(cond() & ~C1, c.conditions) << "form " << form;
      EXPECT_EQ(flags(), c.flags) << "form " << form;
      EXPECT_EQ(depth(), depth_after) << "form " << form;
    }
  }
  reg(0xDB, 0xE3);
  push(-5);
  put16(0x0300, uint16_t(-5));
  memop(0xDE, 2, 0x0300);  // FICOM m16
  EXPECT_EQ(cond() & ~C1, kEqual);
  reg(0xD9, 0xE4);  // FTST
  EXPECT_EQ(cond() & ~C1, kLess);
}

}  // namespace
}  // namespace kvn::fpu_test
