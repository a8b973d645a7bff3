// The run loop carries state from one instruction to the next (deferred
// flags, the code segment's base); the recorded vectors each test a single
// instruction, so this test checks the hand-over: random straight-line
// programs of flag producers and consumers, with far jumps and calls that
// move CS while staying on the same bytes, must end in the same state
// whether run() executes them in one go or step() executes them one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/memory.h"

namespace kvn {
namespace {

constexpr uint16_t kCode = 0x1000, kData = 0x2000;

// One random instruction that sets or reads flags, register operands only
// except for an occasional memory operand at DS:[BX+SI].
void emit(std::mt19937& rng, std::vector<uint8_t>& out) {
  auto r8 = [&] { return uint8_t(rng()); };
  auto modrm_reg = [&] { return uint8_t(0xC0 | (rng() & 0x3F)); };
  // SP stays out of the register forms so that PUSHF/POPF keep a stack.
  auto safe = [&](uint8_t m) { return (m & 7) == SP ? uint8_t(m & ~1) : m; };
  switch (rng() % 15) {
    case 0: case 1: {  // ALU r/m, r and r, r/m, 8 and 16 bit
      uint8_t op = uint8_t(((rng() % 8) << 3) | (rng() % 4));
      out.insert(out.end(), {op, safe(modrm_reg())});
      break;
    }
    case 2: {  // ALU AL/AX, imm
      uint8_t op = uint8_t(((rng() % 8) << 3) | (4 + rng() % 2));
      out.insert(out.end(), {op, r8()});
      if (op & 1) out.push_back(r8());
      break;
    }
    case 3: {  // group 80-83 on a register
      uint8_t op = uint8_t(0x80 + rng() % 4);
      out.insert(out.end(), {op, safe(modrm_reg())});
      out.push_back(r8());
      if (op == 0x81) out.push_back(r8());
      break;
    }
    case 4: {  // INC/DEC r16 (not SP), INC/DEC r/m8
      if (rng() & 1) {
        uint8_t reg = uint8_t(rng() % 8);
        if (reg == SP) reg = AX;
        out.push_back(uint8_t(((rng() & 1) ? 0x48 : 0x40) + reg));
      } else {
        out.insert(out.end(), {0xFE, uint8_t(0xC0 | ((rng() & 1) << 3) | (rng() % 8))});
      }
      break;
    }
    case 5: {  // Jcc over a one-byte INC DI: DI shows whether it jumped
      out.insert(out.end(), {uint8_t(0x70 + rng() % 16), 0x01, 0x47});
      break;
    }
    case 6: {  // shifts and rotates by 1 and by CL
      uint8_t op = uint8_t(0xD0 + rng() % 4);
      out.insert(out.end(), {op, safe(modrm_reg())});
      break;
    }
    case 7: {  // flag instructions
      static const uint8_t ops[] = {0xF5, 0xF8, 0xF9, 0xD6, 0x9F, 0x9E, 0x27, 0x2F, 0x37, 0x3F};
      out.push_back(ops[rng() % 10]);
      break;
    }
    case 8:  // pushf; pop di; push di; popf
      out.insert(out.end(), {0x9C, 0x5F, 0x57, 0x9D});
      break;
    case 9: {  // TEST forms
      if (rng() & 1) {
        out.insert(out.end(), {uint8_t(0x84 + rng() % 2), safe(modrm_reg())});
      } else {
        out.insert(out.end(), {0xA8, r8()});
      }
      break;
    }
    case 10: {  // ALU with a memory operand at [bx+si]
      uint8_t op = uint8_t(((rng() % 8) << 3) | (rng() % 4));
      out.insert(out.end(), {op, uint8_t(rng() & 0x38)});
      break;
    }
    case 11: {  // LOOPE/LOOPNE/JCXZ over INC DI
      static const uint8_t ops[] = {0xE0, 0xE1, 0xE3};
      out.insert(out.end(), {ops[rng() % 3], 0x01, 0x47});
      break;
    }
    case 12: {  // group F6/F7 on a register: NEG, NOT, MUL, IMUL (no divide)
      uint8_t reg = uint8_t(2 + rng() % 4);
      out.insert(out.end(), {uint8_t(0xF6 + rng() % 2), uint8_t(0xC0 | (reg << 3) | (rng() % 8 == SP ? 0 : rng() % 8))});
      break;
    }
    case 13:  // CMPSB: a flag producer outside the loop's own code
      out.push_back(0xA6);
      break;
    default: {  // JMP FAR or CALL FAR to the next instruction through another CS
      const uint32_t pos = uint32_t(out.size()) + 5;
      if (pos < 16 * 8) break;
      const uint16_t k = uint16_t(rng() % 8), ip = uint16_t(pos - 16 * k);
      out.insert(out.end(), {uint8_t((rng() & 1) ? 0xEA : 0x9A), uint8_t(ip), uint8_t(ip >> 8),
                             uint8_t(kCode + k), uint8_t((kCode + k) >> 8)});
      break;
    }
  }
}

uint32_t where(const Cpu& c) { return Memory::linear(c.sreg(CS), c.ip()); }

struct Machine {
  std::unique_ptr<Memory> mem = std::make_unique<Memory>();
  Cpu cpu{*mem};
};

void setup(Machine& m, const std::vector<uint8_t>& code, uint32_t seed) {
  m.mem->write_block(Memory::linear(kCode, 0), code.data(), uint32_t(code.size()));
  std::mt19937 rng(seed);
  for (uint32_t i = 0; i < 0x10000; i += 4) m.mem->write16(Memory::linear(kData, uint16_t(i)), uint16_t(rng()));
  m.cpu.set_sreg(CS, kCode);
  m.cpu.set_ip(0);
  m.cpu.set_sreg(DS, kData);
  m.cpu.set_sreg(ES, kData);
  m.cpu.set_sreg(SS, 0x3000);
  for (int r = 0; r < 8; ++r) m.cpu.set_reg(Reg16(r), uint16_t(rng()));
  m.cpu.set_reg(SP, 0x8000);
  m.cpu.set_flags(uint16_t(rng()) & ~(flags::TF | flags::IF));
}

TEST(CarriedLoopState, RunMatchesSingleSteps) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> code;
    while (code.size() < 400) emit(rng, code);
    code.push_back(0xF4);
    const uint32_t end = Memory::linear(kCode, uint16_t(code.size() - 1));

    Machine run, step;
    setup(run, code, seed);
    setup(step, code, seed);
    ASSERT_EQ(run.cpu.run(100000), StopReason::kHalted) << "seed " << seed;
    for (int i = 0; i < 100000 && where(step.cpu) != end; ++i) step.cpu.step();
    ASSERT_EQ(where(step.cpu), end) << "seed " << seed;
    ASSERT_EQ(where(run.cpu), end + 1) << "seed " << seed;
    ASSERT_EQ(run.cpu.sreg(CS), step.cpu.sreg(CS)) << "seed " << seed;
    for (int r = 0; r < 8; ++r) {
      ASSERT_EQ(run.cpu.reg(Reg16(r)), step.cpu.reg(Reg16(r))) << "seed " << seed << " register " << r;
    }
    ASSERT_EQ(run.cpu.flags(), step.cpu.flags()) << "seed " << seed;
  }
}

// Code segments whose 64 KiB run past 1 MiB are fetched by a second build of
// the loop; a far jump between such a segment and a plain one must hand the
// state over in both directions, wherever a budget happens to end.
TEST(CarriedLoopState, FarJumpsAcrossTheWrappingSegment) {
  const std::vector<uint8_t> high = {0x40, 0x01, 0xC3, 0xEA, 0x00, 0x00, 0x00, 0x10};
  const std::vector<uint8_t> low = {0x41, 0x4A, 0x74, 0x05, 0xEA, 0xF0, 0xFF, 0x00, 0xF8, 0xF4};
  auto prepare = [&](Machine& m) {
    m.mem->write_block(Memory::linear(0xF800, 0xFFF0), high.data(), uint32_t(high.size()));
    m.mem->write_block(Memory::linear(0x1000, 0), low.data(), uint32_t(low.size()));
    m.cpu.set_sreg(CS, 0xF800);
    m.cpu.set_ip(0xFFF0);
    m.cpu.set_sreg(SS, 0x3000);
    m.cpu.set_reg(SP, 0x8000);
    m.cpu.set_reg(DX, 40);
    m.cpu.set_flags(0);
  };
  for (uint64_t budget : {1u, 2u, 3u, 4u, 5u, 7u, 11u, 57u, 120u, 1000u}) {
    Machine run, step;
    prepare(run);
    prepare(step);
    run.cpu.run(budget);
    for (uint64_t i = 0; i < budget && !step.cpu.halted(); ++i) step.cpu.step();
    EXPECT_EQ(run.cpu.sreg(CS), step.cpu.sreg(CS)) << "budget " << budget;
    EXPECT_EQ(run.cpu.ip(), step.cpu.ip()) << "budget " << budget;
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(run.cpu.reg(Reg16(r)), step.cpu.reg(Reg16(r))) << "budget " << budget << " register " << r;
    }
    EXPECT_EQ(run.cpu.flags(), step.cpu.flags()) << "budget " << budget;
  }
}

}  // namespace
}  // namespace kvn
