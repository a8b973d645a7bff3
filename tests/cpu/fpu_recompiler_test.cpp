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

}  // namespace
}  // namespace kvn
