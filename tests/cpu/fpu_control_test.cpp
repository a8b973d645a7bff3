// Stack faults, masked and unmasked exceptions, FXAM, and the environment
// and save-area images.
#include <cfloat>
#include <cmath>
#include <utility>

#include "tests/cpu/fpu_test_support.h"

namespace kvn::fpu_test {
namespace {

TEST_F(FpuTest, StackOverflowPushesTheIndefinite) {
  for (int i = 0; i < 8; ++i) push(i);
  EXPECT_EQ(flags(), 0);
  reg(0xD9, 0xE8);  // FLD1 onto a full stack
  EXPECT_EQ(flags(), IE);
  EXPECT_EQ(st_ext(0), indefinite());
  EXPECT_EQ(fpu.st(1), 7);
}

TEST_F(FpuTest, StackUnderflowGivesTheIndefinite) {
  struct Case {
    const char* name;
    uint8_t opcode, modrm;
  };
  // One operand (ST(1)) is missing in each.
  const Case cases[] = {{"FADD", 0xD8, 0xC1}, {"FMULP", 0xDE, 0xC9}, {"FYL2X", 0xD9, 0xF1},
                        {"FPATAN", 0xD9, 0xF3}, {"FSCALE", 0xD9, 0xFD}, {"FPREM", 0xD9, 0xF8},
                        {"FXCH", 0xD9, 0xC9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg(0xDB, 0xE3);
    push(2);
    reg(c.opcode, c.modrm);
    EXPECT_EQ(flags(), IE);
    EXPECT_EQ(st_ext(0), indefinite());
  }
  // A store from an empty stack writes the indefinite of the format.
  reg(0xDB, 0xE3);
  store_double();
  uint64_t b;
  get_bytes(kScratch, &b, 8);
  EXPECT_EQ(b, 0xFFF8000000000000ull);
  EXPECT_EQ(flags(), IE);
  // Compares with an empty register are unordered.
  reg(0xDB, 0xE3);
  reg(0xD9, 0xE4);  // FTST
  EXPECT_EQ(cond() & ~C1, C3 | C2 | C0);
}

TEST_F(FpuTest, UnmaskedExceptionsLeaveTheOperandsAndRequestTheInterrupt) {
  set_cw(0x1330);  // invalid, denormal, zero divide unmasked, interrupts enabled
  push(0);
  push(1);
  reg(0xD8, 0xF1);  // 1 / 0
  EXPECT_EQ(flags(), ZE);
  EXPECT_TRUE(sw() & IR);
  EXPECT_TRUE(fpu.interrupt_request());
  EXPECT_EQ(fpu.st(0), 1);  // unchanged
  reg(0xDE, 0xF1);          // FDIVRP, 1 / 0 again: nothing popped either
  EXPECT_EQ(depth(), 2);
  reg(0xDB, 0xE1);  // FDISI masks the request, the bit stays
  EXPECT_FALSE(fpu.interrupt_request());
  EXPECT_TRUE(sw() & IR);
  reg(0xDB, 0xE0);  // FENI
  EXPECT_TRUE(fpu.interrupt_request());
  clex();
  EXPECT_EQ(sw() & 0xBF, 0);
  EXPECT_FALSE(fpu.interrupt_request());

  // A full stack with invalid unmasked: nothing is pushed.
  for (int i = 0; i < 6; ++i) push(i);
  const uint16_t top = sw() & 0x3800;
  push(9);
  EXPECT_EQ(flags(), IE);
  EXPECT_EQ(sw() & 0x3800, top);
  EXPECT_EQ(fpu.st(0), 5);
  reg(0xDB, 0xE3);
  // Unmasked overflow holds back a store to memory, but precision never does.
  set_cw(0x1337);
  push(1e300L);
  put_bytes(kScratch, "\xAA\xAA\xAA\xAA", 4);
  memop(0xD9, 3);
  EXPECT_EQ(flags() & OE, OE);
  EXPECT_EQ(get16(kScratch), 0xAAAA);
  EXPECT_EQ(fpu.st(0), 1e300L);
  clex();
  set_cw(0x131F);  // precision unmasked
  push(0.1L);
  memop(0xD9, 3);
  EXPECT_EQ(flags(), PE);
  EXPECT_TRUE(fpu.interrupt_request());
  float f;
  get_bytes(kScratch, &f, 4);
  EXPECT_EQ(f, 0.1f);
}

TEST_F(FpuTest, FldcwRaisesTheRequestOfAPendingException) {
  push(0);
  push(1);
  reg(0xD8, 0xF1);  // masked zero divide
  EXPECT_FALSE(sw() & IR);
  set_cw(0x137B);
  EXPECT_TRUE(sw() & IR);
  EXPECT_TRUE(fpu.interrupt_request());
}

TEST_F(FpuTest, Fxam) {
  struct Case {
    const char* name;
    Ext value;
    uint16_t conditions;
  };
  const Case cases[] = {
      {"+unnormal", {0x4000000000000000ull, 0x3FFF}, 0},
      {"+NaN", {0xC000000000000000ull, 0x7FFF}, C0},
      {"-unnormal", {0x0000000000000001ull, 0xBFFF}, C1},
      {"-NaN", {0xC000000000000000ull, 0xFFFF}, C1 | C0},
      {"+normal", {0x8000000000000000ull, 0x3FFF}, C2},
      {"+inf", {0x8000000000000000ull, 0x7FFF}, C2 | C0},
      {"-normal", {0x8000000000000000ull, 0xBFFF}, C2 | C1},
      {"-inf", {0x8000000000000000ull, 0xFFFF}, C2 | C1 | C0},
      {"+0", {0, 0}, C3},
      {"-0", {0, 0x8000}, C3 | C1},
      {"+denormal", {1, 0}, C3 | C2},
      {"-denormal", {1, 0x8000}, C3 | C2 | C1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg(0xDB, 0xE3);
    push_ext(c.value);
    reg(0xD9, 0xE5);
    EXPECT_EQ(cond(), c.conditions);
    EXPECT_EQ(flags(), 0);
  }
  reg(0xDB, 0xE3);
  reg(0xD9, 0xE5);  // empty
  EXPECT_EQ(cond() & (C3 | C2 | C0), C3 | C0);
}

TEST_F(FpuTest, UnnormalsCountByTheirValue) {
  push_ext({0x4000000000000000ull, 0x4000});  // 0.5 * 2^1 written as an unnormal: 1.0
  EXPECT_EQ((fpu.tag_word() >> 14) & 3, 0);   // a valid number, not a special one
  push(2);
  reg(0xDE, 0xC1);
  EXPECT_EQ(fpu.st(0), 3);
  push_ext({0, 0x4005});  // pseudo-zero
  reg(0xDE, 0xC1);
  EXPECT_EQ(fpu.st(0), 3);
  EXPECT_EQ(flags(), 0);
}

TEST_F(FpuTest, EnvironmentImage) {
  set_cw(0x1B3F);
  push(0);        // tag "zero"
  push(1.5L);     // "valid"
  push(INFINITY); // "special"
  // The arithmetic instruction at 1234:5678 with its operand at 2345:FFF0.
  double two = 2;
  mem.write_block(Memory::linear(0x2345, 0xFFF0), &two, 8);
  fpu.execute({0xDC, 0x0E, 0x2345, 0xFFF0, 0x1234, 0x5678});  // FMUL m64
  // Control instructions later do not move the pointers.
  fpu.execute({0xD9, 0x3E, kSeg, 0x0400, 0x0777, 0x0001});  // FSTCW
  fpu.execute({0xD9, 0x36, kSeg, 0x0500, 0x0888, 0x0002});  // FSTENV
  const uint16_t expected[7] = {
      0x1B3F,
      uint16_t(5 << 11),
      uint16_t((0xFFFF & ~(0x3F << 10)) | 2 << 10 | 0 << 12 | 1 << 14),
      0x79B8,               // 12340 + 5678 = 179B8
      0x1000 | 0x40E,       // bits 19-16, then opcode DC 0E
      uint16_t(0x33440),    // 23450 + FFF0 = 33440
      0x3000,
  };
  for (int i = 0; i < 7; ++i) EXPECT_EQ(get16(uint16_t(0x0500 + 2 * i)), expected[i]) << i;
  EXPECT_EQ(get16(0x0400), 0x1B3F);

  // FLDENV brings it back, tags included.
  reg(0xDB, 0xE2);
  put16(0x0500 + 2, uint16_t(5 << 11 | C3 | IE));
  put16(0x0500 + 4, 0xFFFF);  // all empty
  memop(0xD9, 4, 0x0500);
  EXPECT_EQ(fpu.status_word(), uint16_t(5 << 11 | C3 | IE));
  EXPECT_EQ(fpu.tag_word(), 0xFFFF);
  EXPECT_EQ(fpu.control_word(), 0x1B3F);
  memop(0xD9, 6, 0x0600);
  EXPECT_EQ(get16(0x0600 + 6), 0x79B8);
  EXPECT_EQ(get16(0x0600 + 8), 0x140E);
}

TEST_F(FpuTest, SaveAreaRoundTrip) {
  set_cw(0x1F7F);
  for (int i = 1; i <= 5; ++i) push(i * 1.25L);
  reg(0xDD, 0xC3);  // FFREE ST(3): a hole in the middle
  const uint16_t sw_before = sw(), tw_before = fpu.tag_word();
  // Save across the end of the segment: the image wraps to its offset 0.
  fpu.execute({0xDD, 0x36, 0x3000, 0xFFD0, 0x0100, 0x0200});  // FSAVE
  EXPECT_EQ(fpu.control_word(), 0x03FF);
  EXPECT_EQ(fpu.tag_word(), 0xFFFF);
  EXPECT_EQ(mem.read16(0x3000, 0xFFD0), 0x1F7F);
  EXPECT_EQ(mem.read16(0x3000, 0xFFD2), sw_before);
  EXPECT_EQ(mem.read16(0x3000, 0xFFD4), tw_before);
  // ST(0) = 6.25 at +14.
  long double st0 = 0;
  mem.read_block(Memory::linear(0x3000, 0xFFDE), &st0, 10);
  EXPECT_EQ(st0, 6.25L);
  // The image wraps after 48 bytes: ST(4) lies at 3000:0006, and nothing
  // went past the segment's end.
  long double st4 = 0;
  mem.read_block(Memory::linear(0x3000, 0x0006), &st4, 10);
  EXPECT_EQ(st4, 1.25L);
  for (uint32_t a = 0x40000; a < 0x40030; ++a) EXPECT_EQ(mem.read8(a), 0) << a;

  fpu.execute({0xDD, 0x26, 0x3000, 0xFFD0, 0x0100, 0x0200});  // FRSTOR
  EXPECT_EQ(fpu.control_word(), 0x1F7F);
  EXPECT_EQ(sw(), sw_before);
  EXPECT_EQ(fpu.tag_word(), tw_before);
  for (int i = 0; i < 5; ++i) {
    if (i != 3) {
      EXPECT_EQ(fpu.st(i), (5 - i) * 1.25L) << i;
    }
  }
}

TEST_F(FpuTest, LaterPartsEncodingsDoNothing) {
  struct Case {
    const char* name;
    uint8_t opcode, modrm;
  };
  const Case cases[] = {{"FNOP", 0xD9, 0xD0},    {"FSTSW AX", 0xDF, 0xE0}, {"FUCOM", 0xDD, 0xE1},
                        {"FUCOMP", 0xDD, 0xE9},  {"FUCOMPP", 0xDA, 0xE9},  {"FPREM1", 0xD9, 0xF5},
                        {"FSINCOS", 0xD9, 0xFB}, {"FSIN", 0xD9, 0xFE},     {"FCOS", 0xD9, 0xFF},
                        {"FSETPM", 0xDB, 0xE4},  {"reserved D9 E2", 0xD9, 0xE2}};
  push(0.5L);
  push(2);
  const uint16_t sw0 = sw(), tw0 = fpu.tag_word();
  for (const Case& c : cases) {
    reg(c.opcode, c.modrm);
    EXPECT_EQ(sw(), sw0) << c.name;
    EXPECT_EQ(fpu.tag_word(), tw0) << c.name;
    EXPECT_EQ(fpu.st(0), 2) << c.name;
    EXPECT_EQ(fpu.st(1), 0.5L) << c.name;
  }
  // Reserved memory forms read and write nothing.
  put16(0x0700, 0x1234);
  for (const auto& [opcode, regfield] : {std::pair{0xD9, 1}, {0xDB, 1}, {0xDB, 4}, {0xDB, 6},
                                         {0xDD, 1}, {0xDD, 5}, {0xDF, 1}}) {
    memop(uint8_t(opcode), regfield, 0x0700);
    EXPECT_EQ(get16(0x0700), 0x1234);
    EXPECT_EQ(sw(), sw0);
  }
}

TEST_F(FpuTest, AliasEncodingsActLikeTheirForms) {
  struct Case {
    const char* name;
    uint8_t opcode, modrm;
    int depth;
    long double st0;
  };
  // Start: ST = 3, ST(1) = 2, ST(2) = 1.
  const Case cases[] = {
      {"FSTP ST(1) at D9 D9", 0xD9, 0xD9, 2, 3},
      {"FCOM at DC D1", 0xDC, 0xD1, 3, 3},
      {"FCOMP at DC D9", 0xDC, 0xD9, 2, 2},
      {"FXCH at DD C9", 0xDD, 0xC9, 3, 2},
      {"FCOMP at DE D1", 0xDE, 0xD1, 2, 2},
      {"FXCH at DF C9", 0xDF, 0xC9, 3, 2},
      {"FSTP at DF D1", 0xDF, 0xD1, 2, 3},
      {"FSTP at DF D9", 0xDF, 0xD9, 2, 3},
      {"FFREE and pop at DF C1", 0xDF, 0xC1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg(0xDB, 0xE3);
    push(1);
    push(2);
    push(3);
    reg(c.opcode, c.modrm);
    EXPECT_EQ(depth(), c.depth);
    EXPECT_EQ(fpu.st(0), c.st0);
    EXPECT_EQ(flags(), 0);
  }
}

TEST_F(FpuTest, ReservedPrecisionControlIsExtended) {
  set_cw(0x113F);
  push(0x1p-60L);
  push(1);
  reg(0xDE, 0xC1);
  EXPECT_EQ(fpu.st(0), 1 + 0x1p-60L);
}

}  // namespace
}  // namespace kvn::fpu_test
