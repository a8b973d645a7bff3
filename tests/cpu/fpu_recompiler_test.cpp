// Coprocessor instructions in translated code against the interpreter: the
// same program on a processor that translates everything it can at once
// and on one that only interprets must leave the same processor and
// coprocessor state (status, control, tags, registers; the instruction and
// operand pointers through FSTENV) and memory after every slice of budget.
// Random coprocessor programs mixed with integer code and addressed every
// way, code the run-time's emulator rewrites into coprocessor instructions
// as it runs, stores into the region's own code and operands that wrap.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/memory.h"
#include "tests/cpu/fpu_random_program.h"

namespace kvn {
namespace {

using namespace fpu_program;

constexpr uint16_t kHandler = 0x4000;

std::string state_of(Cpu& c) {
  std::ostringstream s;
  s << std::hex;
  for (int r = 0; r < 8; ++r) s << c.reg(Reg16(r)) << ' ';
  for (int r = 0; r < 4; ++r) s << c.sreg(SegReg(r)) << ' ';
  s << "ip " << c.ip() << " fl " << c.flags() << " n " << std::dec << c.executed() << (c.halted() ? " halted" : "");
  Fpu& f = c.fpu();
  s << std::hex << " sw " << f.status_word() << " cw " << f.control_word() << " tw " << f.tag_word();
  for (int i = 0; i < 8; ++i) s << ' ' << f.st_bits(i).sign_exponent << ':' << f.st_bits(i).significand;
  return s.str();
}

// An interpreting processor and a translating one, with the data area of
// the random programs in DS, ES and SS, and an IRET for every interrupt.
class Twins {
 public:
  Twins() {
    for (bool translate : {false, true}) {
      auto& side = translate ? fast_ : plain_;
      side.mem = std::make_unique<Memory>();
      side.cpu = std::make_unique<Cpu>(*side.mem);
      RecompilerOptions o;
      o.enabled = translate;
      o.hot = 1;
      o.min_instructions = 1;
      side.cpu->set_recompiler(o);
      Memory& m = *side.mem;
      Cpu& c = *side.cpu;
      for (uint32_t v = 0; v < 256; ++v) {
        m.write16(v * 4, 0);
        m.write16(v * 4 + 2, kHandler);
      }
      m.write8(kHandler, 0, 0xCF);
      put_data(m);
      c.set_sreg(CS, kCode);
      c.set_ip(0);
      for (SegReg s : {DS, ES, SS}) c.set_sreg(s, kData);
      c.set_reg(SP, 0x1000);
      c.set_flags(flags::IF);
    }
  }
  template <class F>
  void both(F f) {
    f(*plain_.cpu, *plain_.mem);
    f(*fast_.cpu, *fast_.mem);
  }
  void load(const std::vector<uint8_t>& code, uint16_t seg = kCode, uint16_t off = 0) {
    both([&](Cpu&, Memory& m) { m.write_block(Memory::linear(seg, off), code.data(), uint32_t(code.size())); });
  }
  ::testing::AssertionResult run(uint64_t budget) {
    const StopReason a = plain_.cpu->run(budget), b = fast_.cpu->run(budget);
    const std::string sa = state_of(*plain_.cpu), sb = state_of(*fast_.cpu);
    if (a != b || sa != sb) {
      return ::testing::AssertionFailure() << "after run(" << budget << "):\n interpreter " << sa << " stop "
                                           << int(a) << "\n translated  " << sb << " stop " << int(b);
    }
    if (std::memcmp(plain_.mem->data(), fast_.mem->data(), Memory::kSize) != 0) {
      for (uint32_t at = 0;; ++at) {
        if (plain_.mem->read8(at) != fast_.mem->read8(at))
          return ::testing::AssertionFailure() << "after run(" << budget << "): memory differs at " << std::hex << at;
      }
    }
    return ::testing::AssertionSuccess();
  }
  Cpu& fast() { return *fast_.cpu; }
  Memory& fast_memory() { return *fast_.mem; }

 private:
  struct Side {
    std::unique_ptr<Memory> mem;
    std::unique_ptr<Cpu> cpu;
  };
  Side plain_, fast_;
};

#define SKIP_WITHOUT_RECOMPILER() \
  if (!Recompiler::available()) GTEST_SKIP() << "this host has no recompiler"

// One coprocessor instruction of the random programs, its [disp16] operand
// reached through DS, BX (0), BP (0, so SS) or an ES override, sometimes
// after a WAIT, sometimes with integer work and a jump after it.
void append_piece(std::mt19937& g, const Instruction& in, std::vector<uint8_t>& code) {
  auto r = [&](unsigned n) { return unsigned(g() % n); };
  if (r(4) == 0) code.push_back(0x9B);
  uint8_t modrm = in.modrm;
  if (modrm < 0xC0) {
    switch (r(4)) {
      case 1: modrm = uint8_t(0x87 | (modrm & 0x38)); break;  // [bx + disp16]
      case 2: modrm = uint8_t(0x86 | (modrm & 0x38)); break;  // [bp + disp16]
      case 3: code.push_back(0x26); break;                     // es:
      default: break;
    }
  }
  code.insert(code.end(), {in.opcode, modrm});
  if (modrm < 0xC0) code.insert(code.end(), {uint8_t(in.disp), uint8_t(in.disp >> 8)});
  static const std::vector<std::vector<uint8_t>> kIntegers = {
      {0x40}, {0x01, 0xD0}, {0x31, 0xC2}, {0xD1, 0xC2}, {0x42}, {0x39, 0xD0, 0x72, 0x01, 0x40}, {0x11, 0xC2}};
  if (r(3) == 0) {
    const auto& i = kIntegers[r(unsigned(kIntegers.size()))];
    code.insert(code.end(), i.begin(), i.end());
  }
}

// mov cx, 3; l: PROGRAM; dec cx; jz e; jmp l; e: cli; hlt
std::vector<uint8_t> looped(std::mt19937& g, const std::vector<Instruction>& program) {
  std::vector<uint8_t> code = {0xB9, 0x03, 0x00};
  for (const Instruction& in : program) append_piece(g, in, code);
  code.insert(code.end(), {0x49, 0x74, 0x03, 0xE9});
  const uint16_t back = uint16_t(3 - (code.size() + 2));
  code.insert(code.end(), {uint8_t(back), uint8_t(back >> 8), 0xFA, 0xF4});
  return code;
}

TEST(FpuRecompiled, RandomProgramsMatchTheInterpreterSliceBySlice) {
  SKIP_WITHOUT_RECOMPILER();
  uint64_t executed = 0, translated = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 g(seed);
    std::vector<Instruction> program;
    for (int i = 0; i < 60; ++i) program.push_back(random_instruction(g));
    Twins t;
    t.load(looped(g, program));
    t.both([](Cpu& c, Memory&) {
      c.set_reg(BX, 0);
      c.set_reg(BP, 0);
    });
    for (int slice = 0; slice < 200 && !t.fast().halted(); ++slice) {
      if (g() % 16 == 0) t.both([](Cpu& c, Memory&) { c.request_interrupt(0x08); });
      ASSERT_TRUE(t.run(1 + g() % 40)) << "seed " << seed << " slice " << slice;
    }
    ASSERT_TRUE(t.run(2000)) << "seed " << seed;
    executed += t.fast().executed();
    translated += t.fast().recompiler()->translated_instructions();
  }
#if !KVN_SOFT_FPU  // only the host unit has fast forms to call
  EXPECT_GT(translated * 3, executed) << translated << " of " << executed;
#endif
}

// Cases around the translated call: the interpreter must take over where
// the operand wraps or the store writes the region's own code, and a site
// the emulator rewrites must run as rewritten.
TEST(FpuRecompiled, RewrittenSitesStoresIntoCodeAndWrapsAsInterpreted) {
  SKIP_WITHOUT_RECOMPILER();
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t ds;
  };
  // The emulator's way: INT 3Ah at the site, whose handler turns the site
  // into WAIT and the escape byte and goes back to it.
  const std::vector<uint8_t> rewriter = {
      0x55, 0x89, 0xE5, 0x53, 0x1E,  // push bp; mov bp, sp; push bx; push ds
      0x8B, 0x5E, 0x02,              // mov bx, [bp+2]
      0x8E, 0x5E, 0x04,              // mov ds, [bp+4]
      0x83, 0xEB, 0x02,              // sub bx, 2
      0xC7, 0x07, 0x9B, 0xDC,        // mov word [bx], DC9Bh
      0x89, 0x5E, 0x02,              // mov [bp+2], bx
      0x1F, 0x5B, 0x5D, 0xCF,        // pop ds; pop bx; pop bp; iret
  };
  const Case cases[] = {
      // l: fld qword [100h]; int 3Ah / fmul qword [108h]; fstp qword [400h];
      //    fld1; fadd qword [400h]; fstp qword [100h]; loop l; hlt
      {"rewritten site",
       {0xB9, 0x28, 0x00, 0xDD, 0x06, 0x00, 0x01, 0xCD, 0x3A, 0x0E, 0x08, 0x01, 0xDD, 0x1E, 0x00, 0x04, 0xD9, 0xE8,
        0xDC, 0x06, 0x00, 0x04, 0xDD, 0x1E, 0x00, 0x01, 0xE2, 0xE7, 0xF4},
       kData},
      // l: fild word [cs:v]; fistp word [cs:k+1]; k: mov ax, 0; add bx, ax;
      //    fild word [cs:v]; fld1; faddp; fistp word [cs:v]; loop l; hlt; v: dw 5
      {"store into the region",
       {0xB9, 0x28, 0x00, 0x2E, 0xDF, 0x06, 0x23, 0x00, 0x2E, 0xDF, 0x1E, 0x0E, 0x00, 0xB8, 0x00, 0x00, 0x01, 0xC3,
        0x2E, 0xDF, 0x06, 0x23, 0x00, 0xD9, 0xE8, 0xDE, 0xC1, 0x2E, 0xDF, 0x1E, 0x23, 0x00, 0xE2, 0xE1, 0xF4, 0x05,
        0x00},
       kData},
      // l: fldcw [2D8h] (precision unmasked); fld qword [110h]; fmul qword [110h];
      //    fstp qword [400h]; fstsw [408h]; fldcw [2C0h] (all masked); fclex; loop l; hlt
      {"control word unmasking an exception",
       {0xB9, 0x28, 0x00, 0xD9, 0x2E, 0xD8, 0x02, 0xDD, 0x06, 0x10, 0x01, 0xDC, 0x0E, 0x10, 0x01, 0xDD, 0x1E, 0x00,
        0x04, 0xDD, 0x3E, 0x08, 0x04, 0xD9, 0x2E, 0xC0, 0x02, 0xDB, 0xE2, 0xE2, 0xE4, 0xF4},
       kData},
      // l: fld qword [FFFCh]; fadd st, st; fst qword [FFFAh]; fstp dword [FFFEh]; inc ax; loop l; hlt
      // in DS 2000h (the segment wraps) and FFFFh (1 MiB wraps)
      {"operands that wrap in the segment",
       {0xB9, 0x28, 0x00, 0xDD, 0x06, 0xFC, 0xFF, 0xD8, 0xC0, 0xDD, 0x16, 0xFA, 0xFF, 0xD9, 0x1E, 0xFE, 0xFF, 0x40,
        0xE2, 0xEF, 0xF4},
       kData},
      {"operands that wrap at 1 MiB",
       {0xB9, 0x28, 0x00, 0xDD, 0x06, 0xFC, 0xFF, 0xD8, 0xC0, 0xDD, 0x16, 0xFA, 0xFF, 0xD9, 0x1E, 0xFE, 0xFF, 0x40,
        0xE2, 0xEF, 0xF4},
       0xFFFF},
  };
  for (const Case& c : cases) {
    for (uint64_t budget : {1u, 3u, 7u, 100000u}) {
      Twins t;
      t.load(c.code);
      t.load(rewriter, kHandler, 0x10);
      t.both([&](Cpu& cpu, Memory& m) {
        m.write16(0x3A * 4, 0x10);
        cpu.set_sreg(DS, c.ds);
        cpu.set_flags(0);
      });
      for (int i = 0; i < 3000 && !t.fast().halted(); ++i) ASSERT_TRUE(t.run(budget)) << c.name << " slice " << i;
      EXPECT_TRUE(t.fast().halted()) << c.name;
      EXPECT_GT(t.fast().recompiler()->translated_instructions(), 0u) << c.name;
    }
  }
}


// Runs of escapes the translated code does with host instructions of its
// own, each case looped so that the region runs many times, against the
// interpreter slice by slice and, where given, against the result it must
// leave. Each case is a way the inline code could go wrong: a value it must
// not take, a register it must not assume, a change under it.
TEST(FpuRecompiled, InlineRunsMatchTheInterpreter) {
  SKIP_WITHOUT_RECOMPILER();
  using Code = std::vector<uint8_t>;
  constexpr uint16_t kCount = 0x6F0;
  // [disp16] forms, register forms.
  auto m = [](uint8_t op, int reg, uint16_t disp) {
    return Code{op, uint8_t(reg << 3 | 6), uint8_t(disp), uint8_t(disp >> 8)};
  };
  auto r = [](uint8_t op, uint8_t modrm) { return Code{op, modrm}; };
  auto d = [](int i) { return uint16_t(kDoubles + 8 * i); };
  auto s = [](int i) { return uint16_t(kSingles + 4 * i); };
  auto cw = [](int i) { return uint16_t(kControls + 2 * i); };
  const Code wait = {0x9B};
  auto fld = [&](uint16_t a) { return m(0xDD, 0, a); };
  auto fst = [&](uint16_t a) { return m(0xDD, 2, a); };
  auto fstp = [&](uint16_t a) { return m(0xDD, 3, a); };
  auto op64 = [&](int kind, uint16_t a) { return m(0xDC, kind, a); };
  auto op32 = [&](int kind, uint16_t a) { return m(0xD8, kind, a); };
  auto fldcw = [&](uint16_t a) { return m(0xD9, 5, a); };
  auto fstsw = [&](uint16_t a) { return m(0xDD, 7, a); };
  const Code fld1 = r(0xD9, 0xE8), fldpi = r(0xD9, 0xEB), fldz = r(0xD9, 0xEE), pop = r(0xDD, 0xD8),
             square = r(0xD8, 0xC8), inc = {0x40};
  // A value that changes from round to round: the count, stored by the
  // loop before the body.
  const Code count = m(0xDF, 0, kCount);
  enum { kAdd = 0, kMul = 1, kCom = 2, kComp = 3, kSub = 4, kSubr = 5, kDiv = 6, kDivr = 7 };

  // x = (x * b + c) / d for the 40 rounds, as the host's own extended
  // arithmetic gives it (round to nearest, 64-bit precision, as FINIT).
  double x = 1;
  {
    Memory data;
    put_data(data);
    double b, c, q;
    std::memcpy(&b, data.data() + Memory::linear(kData, d(12)), 8);
    std::memcpy(&c, data.data() + Memory::linear(kData, d(2)), 8);
    std::memcpy(&q, data.data() + Memory::linear(kData, d(13)), 8);
    for (int i = 0; i < 40; ++i) x = static_cast<double>((static_cast<long double>(x) * b + c) / q);
  }
  uint64_t recurrence;
  std::memcpy(&recurrence, &x, 8);

  struct Expect {
    uint16_t at;
    uint64_t value;
    unsigned size;
  };
  struct Case {
    const char* name;
    std::vector<Code> body;
    std::vector<Expect> expect;
  };
  const Case cases[] = {
      {"the recurrence of the speed loop",
       {fld(kResults), op64(kMul, d(12)), op64(kAdd, d(2)), op64(kDiv, d(13)), fstp(kResults)},
       {{kResults, recurrence, 8}}},
      {"status after compares",
       {fld(d(0)), wait, op64(kComp, d(13)), wait, fstsw(0x600), fld(d(13)), op64(kComp, d(0)), fstsw(0x602),
        fld(d(0)), op64(kCom, d(0)), fstsw(0x604), pop, wait},
       {{0x600, 0x0100, 2}, {0x602, 0x0000, 2}, {0x604, 0x7800, 2}}},
      // 1e300 squared five times overflows even the register format, and
      // 1 / 0 is an infinity too: it must not meet host arithmetic where
      // the 8087 takes it otherwise (projective infinity: its sum with
      // itself is an invalid operation, and it compares with nothing).
      // Each in a run of its own (the integer instruction between them
      // ends a run), as the first such case in a run sends the rest to the
      // calls.
      {"an infinity from arithmetic used in the same run",
       {fld(d(3)), square, square, square, square, square, r(0xD8, 0xC0), op64(kAdd, d(0)), fstp(0x408),
        fstsw(0x60A), inc, fld(d(3)), square, square, square, square, square, op64(kCom, d(0)), fstsw(0x618), pop,
        inc, fld(d(3)), square, square, square, square, square, fld1, r(0xD8, 0xD1), fstsw(0x61A), r(0xDE, 0xD9),
        inc, fld(d(3)), square, square, square, square, square, fld1, r(0xD9, 0xC9), r(0xDC, 0xC0), fstp(0x4C0),
        fstp(0x4C8), fstsw(0x61C), inc, fld(d(0)), op64(kDiv, d(6)), r(0xD8, 0xC0), fstp(0x4D0), fstsw(0x61E)},
       {}},
      {"a NaN from arithmetic used in the same run",
       {fld(d(6)), op64(kDiv, d(6)), op64(kSub, d(0)), op64(kComp, d(0)), fstsw(0x60C), fldz, r(0xDE, 0xF9),
        fstp(0x410)},
       {}},
      {"NaN, infinity and denormal operands",
       {fld(d(0)), op64(kAdd, d(10)), op64(kMul, d(8)), op64(kSub, d(5)), fstp(0x418), fld(d(11)), fld(d(5)),
        r(0xDE, 0xC1), fstp(0x420), fld(d(9)), op64(kDivr, d(4)), fstp(0x428), fstsw(0x60E)},
       {}},
      {"denormal results and operands",
       {fld(d(4)), op64(kMul, d(4)), op64(kAdd, d(4)), op64(kMul, d(13)), m(0xD9, 3, 0x430), fld(d(4)),
        op64(kMul, d(4)), fld(d(4)), op64(kMul, d(15)), r(0xDE, 0xC9), fstp(0x438)},
       {}},
      {"precision and rounding changed between operations",
       {fld(d(2)), op64(kMul, d(2)), fldcw(cw(4)), op64(kDiv, d(13)), fldcw(cw(2)), op64(kAdd, d(2)), fst(0x440),
        fldcw(cw(5)), op64(kSubr, d(0)), fldcw(cw(3)), fstp(0x448), fldcw(cw(0))},
       {}},
      {"an exception unmasked in the middle",
       {fld(d(0)), op64(kDiv, d(6)), fstp(0x450), fldcw(cw(9)), fld(d(0)), op64(kDiv, d(6)), fstp(0x458),
        fldcw(cw(0)), r(0xDB, 0xE2), fld(d(0)), op64(kDiv, d(6)), fstp(0x460)},
       {}},
      {"stack overflow and underflow",
       {fld1, fldpi, fldz, fld(d(1)), fld(d(2)), fld(d(13)), fld1, fld1, fld1, fstp(0x468), fstp(0x470), pop, pop,
        pop, pop, pop, pop, pop, pop, op64(kAdd, d(0)), fstp(0x478), r(0xDE, 0xC1), fstsw(0x610)},
       {}},
      // More registers than the host stack keeps: the deepest leave it,
      // their copies brought up to date, and come back from memory.
      {"a deep stack of register forms",
       {count, fldpi, fld(d(13)), count, fld(d(2)), r(0xD9, 0xC3), r(0xD8, 0xC9), r(0xDC, 0xE2), r(0xD9, 0xCA),
        r(0xDD, 0xD3), r(0xDE, 0xC1), r(0xD8, 0xD1), fstsw(0x612), r(0xDE, 0xF9), r(0xD9, 0xE0), r(0xDE, 0xE9),
        r(0xDE, 0xD9), r(0xD9, 0xE1), r(0xD9, 0xE4), fstsw(0x614), fstp(0x480), fstp(0x488)},
       {}},
      {"integers in and out, out of range too",
       {m(0xDF, 0, uint16_t(kWords + 6)), op64(kMul, d(14)), m(0xDB, 2, 0x490), m(0xDF, 3, 0x494), fld1,
        m(0xDB, 0, uint16_t(kLongs + 4)), r(0xDE, 0xC1), op64(kAdd, d(0)), m(0xDF, 2, 0x496), m(0xDB, 3, 0x498)},
       {}},
      {"registers left stale at the end of a run, taken up by the next",
       {count, count, op64(kMul, d(2)), r(0xD9, 0xC9), m(0x89, 1, kCount), count, r(0xDE, 0xC2), fstp(0x4A8),
        m(0x89, 1, kCount), r(0xD8, 0xC9), fstp(0x4B0)},
       {}},
      // The words at FFFCh and FFFEh, then at 0 and 2 of the segment.
      {"an operand that wraps in its segment",
       {m(0xC7, 0, 0xFFFC), {0x34, 0x12}, m(0xC7, 0, 0xFFFE), {0x01, 0x40}, m(0xC7, 0, 0), {0x78, 0x56},
        m(0xC7, 0, 2), {0xF0, 0x3F}, count, fld(0xFFFC), r(0xDE, 0xC1), fst(0xFFFA), op64(kAdd, 0xFFFE),
        m(0xD9, 3, 0xFFFE), fstp(0x4B8)},
       {}},
      // JMP $+2 ends the region: the WAIT after an operation starts the next.
      {"a region left between an operation and its WAIT",
       {count, op64(kMul, d(2)), {0xEB, 0x00}, wait, fst(0x4D8), op64(kDiv, d(13)), {0xEB, 0x00}, wait,
        op64(kComp, d(0)), {0xEB, 0x00}, wait, fstsw(0x620), wait},
       {}},
      {"short reals",
       {m(0xD9, 0, s(8)), op32(kMul, s(15)), op32(kCom, s(1)), m(0xD9, 2, 0x4A0), op32(kDivr, s(0)),
        op32(kComp, s(4)), fstsw(0x616)},
       {}},
  };
  for (const Case& c : cases) {
    // mov cx, 40; l: mov [count], cx; BODY; dec cx; jz e; jmp l; e: cli; hlt
    Code code = {0xB9, 40, 0, 0x89, 0x0E, uint8_t(kCount), uint8_t(kCount >> 8)};
    for (const Code& piece : c.body) code.insert(code.end(), piece.begin(), piece.end());
    code.insert(code.end(), {0x49, 0x74, 0x03, 0xE9});
    const uint16_t back = uint16_t(3 - (code.size() + 2));
    code.insert(code.end(), {uint8_t(back), uint8_t(back >> 8), 0xFA, 0xF4});
    for (uint64_t budget : {1u, 5u, 23u, 100000u}) {
      Twins t;
      t.load(code);
      t.both([&](Cpu& cpu, Memory& mem) {
        cpu.set_flags(0);
        const uint64_t one = 0x3FF0000000000000ull;
        mem.write_block(Memory::linear(kData, kResults), &one, 8);
      });
      for (int i = 0; i < 5000 && !t.fast().halted(); ++i) ASSERT_TRUE(t.run(budget)) << c.name << " slice " << i;
      ASSERT_TRUE(t.fast().halted()) << c.name;
      EXPECT_GT(t.fast().recompiler()->translated_instructions(), 0u) << c.name;
      for (const Expect& e : c.expect) {
        uint64_t v = 0;
        std::memcpy(&v, t.fast_memory().data() + Memory::linear(kData, e.at), e.size);
        EXPECT_EQ(v, e.value) << c.name << " at " << std::hex << e.at;
      }
    }
  }
}

}  // namespace
}  // namespace kvn
