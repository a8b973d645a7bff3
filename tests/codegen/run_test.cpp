// Generated integer code run on the virtual processor: the byte forms are
// checked elsewhere; here the values they compute are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "codegen/services.h"
#include "pc/cpu/cpu.h"
#include "tests/codegen/expr_fixture.h"

namespace kvn {
namespace {

using test::ExprFixture;

constexpr uint16_t kDataSeg = 0x5000;
constexpr uint16_t kStackSeg = 0x7000;
// SP starts at 0xFFF0, above this frame, so pushes must stay clear of the parameter slots that
// tests fill just above BP.
constexpr uint16_t kFrame = 0xFF00;  // BP of the running procedure
constexpr uint16_t kServiceSeg = 0x1000;

// Services END and ERROR are enough for integer code: both stop the run,
// ERROR records its number.
struct ServiceStub : CpuHooks {
  int error = 0;
  bool ended = false;
  // BX holds twice the service number. Any service stops the run, but only END sets `ended`, so a
  // test that checks it also notices a call to some other service.
  void host_call(Cpu& cpu, uint8_t) override {
    uint16_t n = uint16_t(cpu.reg(BX) / 2);
    if (n == SVC_ERROR) error = cpu.reg(AX);
    if (n == SVC_END) ended = true;
    cpu.request_stop();
  }
};

// Compiles assignments into the code area and runs them on the virtual processor. The order is
// compile, then set, run and get: a variable has a symbol, and so an address, only after a line
// that names it was compiled or it was declared.
struct RunFixture : ExprFixture {
  Cpu cpu{memory};
  ServiceStub stub;

  RunFixture() {
    cpu.set_hooks(&stub);
    // The service entry: a host-call gate, then RETF.
    uint32_t entry = uint32_t(kServiceSeg) << 4;
    memory.write8(entry, 0xFE);
    memory.write8(entry + 1, 0xF8);
    memory.write8(entry + 2, 0x01);
    memory.write8(entry + 3, 0xCB);
    // Generated code calls services with a far call through DS:0x14, offset word first, then
    // segment; this pointer leads to the gate above.
    poke_data(0x14, 0);
    poke_data(0x16, kServiceSeg);
  }

  void poke_data(uint16_t off, uint16_t v) { memory.write16(kDataSeg, off, v); }
  uint16_t peek_data(uint16_t off) const { return memory.read16(kDataSeg, off); }
  void poke_frame(int16_t disp, uint16_t v) { memory.write16(kStackSeg, uint16_t(kFrame + disp), v); }

  // Names go without their type suffix: X% is looked up as "X" with TYPE_INTEGER.
  SymbolRecord& var(const char* name, uint16_t type) {
    SymbolRecord* r = symbols.find_exact(name, int(std::strlen(name)), type);
    EXPECT_NE(r, nullptr) << name;
    return *r;
  }
  void set(const char* name, int16_t v) { poke_data(uint16_t(var(name, TYPE_INTEGER).offset), uint16_t(v)); }
  int16_t get(const char* name) { return int16_t(peek_data(uint16_t(var(name, TYPE_INTEGER).offset))); }

  // Compiles each line as an assignment and ends the code with END.
  void compile(std::initializer_list<const char*> lines) {
    for (const char* l : lines) {
      auto out = assign(l);
      // A failed assertion leaves only this helper, before END is emitted; the calling test goes
      // on.
      ASSERT_EQ(out.error, 0) << l << " column " << out.column;
    }
    e.emit_service_call(SVC_END);
  }

  void run() {
    cpu.reset();
    cpu.set_sreg(CS, uint16_t(kCode >> 4));
    cpu.set_ip(0);
    cpu.set_sreg(DS, kDataSeg);
    cpu.set_sreg(SS, kStackSeg);
    cpu.set_reg(SP, 0xFFF0);
    cpu.set_reg(BP, kFrame);
    stub.error = 0;
    stub.ended = false;
    // The limit brings control back even if the code never reaches a service; `ended` is then
    // still false.
    cpu.run(100000);
  }
};

TEST(Running, IntegerOperatorsAndComparisons) {
  struct Case {
    const char* expr;
    int16_t x, y;
    int16_t expected;
  };
  const Case cases[] = {
      {"5 < X%", 6, 0, -1},     {"5 < X%", 4, 0, 0},      {"X% > 5", 6, 0, -1},
      {"X% > 5", 4, 0, 0},      {"5 >= X%", 5, 0, -1},    {"5 <= X%", 4, 0, 0},
      {"X% <> Y%", 3, 3, 0},    {"X% = Y%", 3, 3, -1},    {"X% < Y%", -1, 1, -1},
      {"X% \\ Y%", -7, 2, -3},  {"X% MOD Y%", -7, 2, -1}, {"X% MOD 8", 13, 0, 5},
      {"9 MOD X%", 4, 0, 1},    {"9 \\ X%", 4, 0, 2},     {"X% * 8", -3, 0, -24},
      {"X% * 512", 3, 0, 1536}, {"X% * -4", 3, 0, -12},   {"1 SHL X%", 4, 0, 16},
      {"X% SHR 1", -4, 0, 0x7FFE}, {"X% SHL Y%", 3, 2, 12}, {"5 - X%", 7, 0, -2},
      {"X% - Y%", 7, 9, -2},    {"(X% + 1) * (Y% - 1)", 2, 5, 12},
      {"X% + (Y% * 3)", 1, 2, 7}, {"NOT X%", 0, 0, -1},    {"-X% + Y%", 2, 5, 3},
      {"X% AND 6 OR Y%", 5, 8, 12}, {"X% + 32767", 1, 0, -32768},
  };
  for (const auto& c : cases) {
    RunFixture f;
    f.compile({(std::string("R% = ") + c.expr).c_str()});
    // An expression such as 5 < X% never creates Y, so each variable is set only if the compiled
    // line named it.
    if (f.symbols.find_exact("X", 1, TYPE_INTEGER)) f.set("X", c.x);
    if (f.symbols.find_exact("Y", 1, TYPE_INTEGER)) f.set("Y", c.y);
    f.run();
    EXPECT_TRUE(f.stub.ended) << c.expr;
    EXPECT_EQ(f.get("R"), c.expected) << c.expr << " with " << c.x << ", " << c.y;
  }
}

TEST(Running, InPlaceUpdatesAndArrays) {
  RunFixture f;
  f.declare_array("A", TYPE_INTEGER, {{1, 3}, {0, 4}});
  f.compile({"I% = I% + 1", "J% = J% - 1", "K% = K% + 7", "K% = K% - I%", "A%(2, 3) = 42", "A%(I%, J%) = 9",
             "R% = A%(2, 3)", "S% = A%(3, 4)"});
  f.set("I", 2);
  f.set("J", 5);
  f.set("K", 0);
  f.run();
  ASSERT_TRUE(f.stub.ended);
  EXPECT_EQ(f.get("I"), 3);
  EXPECT_EQ(f.get("J"), 4);
  EXPECT_EQ(f.get("K"), 4);
  EXPECT_EQ(f.get("R"), 42);
  EXPECT_EQ(f.get("S"), 9);
}

// Parameters reach their data through BX; a left operand of that kind
// must not lose a right operand kept in BX.
TEST(Running, ParametersAndArrayParameters) {
  RunFixture f;
  SymbolRecord& p = f.declare("P", TYPE_INTEGER, SC_PARAM);
  p.offset = 26;
  SymbolRecord& a = f.declare("A", TYPE_INTEGER, SC_PARAM);
  a.type = TYPE_INTEGER | SYM_ARRAY_PARAM;
  a.dims = 2;
  // The array's descriptor takes six words, BP+10 to BP+21, which keeps it clear of P at BP+26.
  a.offset = 10;
  // R% = 10 + 2 * 3 = 16 is computed before the last line raises P to 11; that store must go
  // through the address in the frame to 0x200.
  f.compile({"R% = P% + (R% * 3)", "S% = A%(I%, J%)", "P% = P% + 1"});
  f.set("R", 2);
  f.set("I", 6);
  f.set("J", 2);
  f.poke_frame(26, 0x200);  // P's address
  f.poke_data(0x200, 10);
  // A caller's array (5 TO 8, 1 TO 3) at 0x300: base, lower/extent per
  // dimension, element count.
  f.poke_frame(10, 0x300);
  f.poke_frame(12, 5);
  f.poke_frame(14, 4);
  f.poke_frame(16, 1);
  f.poke_frame(18, 3);
  f.poke_frame(20, 12);
  // Element (6, 2): index (6-5) + (2-1)*4 = 5.
  f.poke_data(0x300 + 2 * 5, 77);
  f.run();
  ASSERT_TRUE(f.stub.ended);
  EXPECT_EQ(f.get("R"), 16);
  EXPECT_EQ(f.get("S"), 77);
  EXPECT_EQ(f.peek_data(0x200), 11);
}

TEST(Running, RangeCheckCatchesBothEnds) {
  struct Case {
    int16_t index;
    int error;
  };
  const Case cases[] = {{5, 0}, {9, 0}, {10, 1}, {4, 1}, {-100, 1}};
  for (const auto& c : cases) {
    RunFixture f;
    // Must be set before compiling, because the option decides whether the check is generated at
    // all.
    f.options.range_check = 1;
    f.declare_array("B", TYPE_INTEGER, {{5, 9}});
    f.compile({"R% = B%(I%)"});
    f.set("I", c.index);
    f.run();
    EXPECT_EQ(f.stub.error, c.error) << c.index;
  }
}

}  // namespace
}  // namespace kvn

namespace kvn {
namespace {

// The real-stack protocol as generated code relies on it: entries of 8
// bytes at DS:0x34 + index, index at DS:0x32; inline constants behind the
// call; destinations pushed on the machine stack and removed by the
// service; local (BP-relative) addresses in SS.
struct RealServices : CpuHooks {
  Memory& m;
  uint16_t ds, ss;
  bool ended = false;
  int error = 0;
  RealServices(Memory& memory, uint16_t data, uint16_t stack) : m(memory), ds(data), ss(stack) {}

  // Assembles the value from little-endian memory. The double loop runs from the highest byte
  // down, so byte 0 ends up lowest; offsets wrap within the segment.
  double get(uint16_t seg, uint16_t off, bool single) {
    if (single) {
      uint32_t bits = uint32_t(m.read16(seg, off)) | uint32_t(m.read16(seg, uint16_t(off + 2))) << 16;
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | m.read8(seg, uint16_t(off + i));
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  void put(uint16_t seg, uint16_t off, double v, bool single) {
    uint8_t bytes[8];
    if (single) {
      float f = float(v);
      std::memcpy(bytes, &f, 4);
    } else {
      std::memcpy(bytes, &v, 8);
    }
    for (int i = 0; i < (single ? 4 : 8); ++i) m.write8(seg, uint16_t(off + i), bytes[i]);
  }
  // The index counts bytes, not entries, and points at the first free one. Singles are widened
  // before they get here, so every entry is a double.
  void push(double v) {
    uint16_t top = m.read16(ds, data_header::kRealTop);
    put(ds, uint16_t(data_header::kRealStack + top), v, false);
    m.write16(ds, data_header::kRealTop, uint16_t(top + 8));
  }
  double pop() {
    uint16_t top = uint16_t(m.read16(ds, data_header::kRealTop) - 8);
    m.write16(ds, data_header::kRealTop, top);
    return get(ds, uint16_t(data_header::kRealStack + top), false);
  }

  void host_call(Cpu& cpu, uint8_t) override {
    // The far call pushed CS first, so IP comes off first. Both must be removed before a service
    // can reach a destination pushed beneath them.
    uint16_t ip = cpu.pop(), cs = cpu.pop();
    uint16_t ax = cpu.reg(AX), bp = cpu.reg(BP);
    switch (cpu.reg(BX) / 2) {
      case SVC_END: ended = true; cpu.request_stop(); break;
      case SVC_ERROR: error = ax; cpu.request_stop(); break;
      case SVC_PUSH_REAL_CONST:
        // One leading byte precedes the eight of the constant, as in 08 00 00 00 00 00 00 F0 3F
        // for 1.0. The return address moves past all nine, or the processor would execute the
        // data.
        push(get(cs, uint16_t(ip + 1), false));
        ip = uint16_t(ip + 9);
        break;
      case SVC_INT_TO_REAL: push(int16_t(ax)); break;
      // In the default rounding mode nearbyint takes ties to the even neighbour: 2.9 gives 3, 2.5
      // gives 2.
      case SVC_REAL_TO_INT: cpu.set_reg(AX, uint16_t(int16_t(std::nearbyint(pop())))); break;
      // The right operand was pushed last and is popped first; for 7 / 2, b is 2 and a is 7.
      // Swapping them would break subtraction, division and power.
      case SVC_REAL_ADD: { double b = pop(), a = pop(); push(a + b); break; }
      case SVC_REAL_SUB: { double b = pop(), a = pop(); push(a - b); break; }
      case SVC_REAL_MUL: { double b = pop(), a = pop(); push(a * b); break; }
      case SVC_REAL_DIV: { double b = pop(), a = pop(); push(a / b); break; }
      case SVC_REAL_POWER: { double b = pop(), a = pop(); push(std::pow(a, b)); break; }
      case SVC_REAL_COMPARE: {
        double b = pop(), a = pop();
        // Leaves the flags as a signed integer compare would, so the signed conditional jumps work
        // on them. OF stays clear, hence SF alone means less; with ZF and SF both clear the left
        // operand is greater.
        uint16_t f = uint16_t(cpu.flags() & ~(flags::ZF | flags::SF | flags::OF | flags::CF));
        if (a == b) f |= flags::ZF;
        if (a < b) f |= flags::SF;
        cpu.set_flags(f);
        break;
      }
      case SVC_PUSH_DOUBLE: push(get(ds, ax, false)); break;
      case SVC_PUSH_SINGLE: push(get(ds, ax, true)); break;
      // AX is a displacement from BP here, not an address. The sum wraps to 16 bits, so -10 (FFF6)
      // with BP = FF00 gives FEF6.
      case SVC_PUSH_LOCAL_DOUBLE: push(get(ss, uint16_t(bp + ax), false)); break;
      case SVC_PUSH_LOCAL_SINGLE: push(get(ss, uint16_t(bp + ax), true)); break;
      // The two pops use different stacks, the machine stack for the address and the real stack
      // for the value, so the order in which the arguments are evaluated does not matter.
      case SVC_POP_DOUBLE: put(ds, cpu.pop(), pop(), false); break;
      case SVC_POP_SINGLE: put(ds, cpu.pop(), pop(), true); break;
      case SVC_POP_LOCAL_DOUBLE: { uint16_t d = cpu.pop(); put(ss, uint16_t(bp + d), pop(), false); break; }
      case SVC_POP_LOCAL_SINGLE: { uint16_t d = cpu.pop(); put(ss, uint16_t(bp + d), pop(), true); break; }
      default: error = -1; cpu.request_stop(); break;
    }
    // Puts back the return address, possibly moved on, for the RETF behind the gate. This happens
    // after END too, which is why four bytes remain on the stack when a run ends.
    cpu.push(cs);
    cpu.push(ip);
  }
};

struct RealRun : RunFixture {
  RealServices reals{memory, kDataSeg, kStackSeg};
  // Replaces the stub installed by the base constructor, so results must be read from `reals`;
  // `stub.ended` stays false.
  RealRun() { cpu.set_hooks(&reals); }
  double real(const char* name, uint16_t type) {
    SymbolRecord& s = var(name, type);
    return reals.get(kDataSeg, uint16_t(s.offset), (type & SINGLE_FLAG) != 0);
  }
};

TEST(Running, RealsOnTheRealStack) {
  RealRun f;
  f.declare_array("R", TYPE_DOUBLE, {{0, 3}});
  SymbolRecord& ld = f.declare("LD", TYPE_DOUBLE, SC_LOCAL);
  ld.offset = -10;
  SymbolRecord& ps = f.declare("PS", TYPE_SINGLE, SC_PARAM);
  ps.offset = 12;
  // Worked through: Z# = 3.5, since / divides integers as reals; R#(2) = 1.5 * 2 + 3.5 = 6.5; G# =
  // 1.25 + 6.5 = 7.75; PS! = 7.5. In C% = Y# = Y# the first sign assigns and the second compares.
  f.compile({"X! = 2.9", "I% = X!", "J% = 2.9", "Y# = X! * 2", "Z# = 7 / 2", "N# = -Y#", "A% = Y# > 5",
             "B% = 6 < Y#", "C% = Y# = Y#", "R#(1) = 1.5", "R#(2) = R#(1) * 2 + Z#", "LD# = 1.25",
             "G# = LD# + R#(2)", "PS! = G# - 0.25", "P# = 2 ^ 3", "K% = 7", "D# = K% / 2"});
  f.poke_frame(12, 0x300);  // PS's address
  f.run();
  ASSERT_TRUE(f.reals.ended) << f.reals.error;
  EXPECT_EQ(f.get("I"), 3);  // run-time rounding
  EXPECT_EQ(f.get("J"), 3);  // the same rounding at compile time
  // 2.9 has no exact binary form and went through a single, so only a near match is possible; the
  // values compared with EXPECT_EQ are exact in binary.
  EXPECT_NEAR(f.real("Y", TYPE_DOUBLE), 5.8, 1e-6);
  EXPECT_EQ(f.real("Z", TYPE_DOUBLE), 3.5);
  EXPECT_NEAR(f.real("N", TYPE_DOUBLE), -5.8, 1e-6);
  EXPECT_EQ(f.get("A"), -1);
  EXPECT_EQ(f.get("B"), 0);
  EXPECT_EQ(f.get("C"), -1);
  EXPECT_EQ(f.reals.get(kStackSeg, uint16_t(kFrame - 10), false), 1.25);
  EXPECT_EQ(f.real("G", TYPE_DOUBLE), 7.75);
  EXPECT_EQ(f.reals.get(kDataSeg, 0x300, true), 7.5);
  EXPECT_EQ(f.real("P", TYPE_DOUBLE), 8);
  EXPECT_EQ(f.real("D", TYPE_DOUBLE), 3.5);
  EXPECT_EQ(f.peek_data(0x32), 0);            // every entry consumed
  EXPECT_EQ(f.cpu.reg(SP), 0xFFF0 - 4);       // only the END call's return address
}

}  // namespace
}  // namespace kvn
