// The repeated string instructions take whole blocks at a time where they
// can; they must end exactly as the same instruction without the prefix,
// repeated by LOOP, LOOPZ or LOOPNZ, which runs one element at a time:
// same registers, flags and memory, whatever the overlap of source and
// destination, the direction, the wraps at offset FFFFh and at 1 MiB, and
// wherever a compare ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/memory.h"

namespace kvn {
namespace {

constexpr uint16_t kCode = 0x9000;  // out of reach of every operand

struct Case {
  uint8_t rep, op;  // F2 or F3, A4..AF (not LODS)
  uint16_t ds, es, si, di, cx, ax, flags;
};

Case random_case(std::mt19937& rng) {
  auto pick = [&](unsigned n) { return unsigned(rng() % n); };
  const uint8_t ops[] = {0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAE, 0xAF};
  Case c{};
  c.rep = pick(2) ? 0xF3 : 0xF2;
  c.op = ops[pick(8)];
  const uint16_t segs[] = {0x2000, 0x2000, 0x3000, 0xFFFF, 0xFFF0};
  c.ds = segs[pick(5)];
  c.es = pick(2) ? c.ds : segs[pick(5)];
  c.si = uint16_t(pick(3) ? 0x100 + pick(0x200) : 0xFFFF - pick(0x100));
  switch (pick(4)) {
    case 0: c.di = uint16_t(c.si + pick(5)); break;   // just above: overlap
    case 1: c.di = uint16_t(c.si - pick(5)); break;   // just below
    default: c.di = uint16_t(pick(2) ? 0x400 + pick(0x400) : 0xFFFF - pick(0x100)); break;
  }
  c.cx = uint16_t(pick(8) ? pick(300) : pick(0x10000));
  c.ax = uint16_t(pick(4) ? rng() : (rng() & 0x0303));
  c.flags = uint16_t(pick(3) ? 0 : 0x0400);  // DF
  return c;
}

// Memory of a small alphabet, so that compares run for a while; made once
// and shifted by the seed.
void fill(Memory& mem, uint32_t seed) {
  static const std::vector<uint8_t> pattern = [] {
    std::mt19937 rng(7);
    std::vector<uint8_t> p(2 * Memory::kSize);
    for (auto& b : p) b = uint8_t(rng() % 100 == 0 ? rng() : rng() & 3);
    return p;
  }();
  std::memcpy(mem.data(), pattern.data() + (seed * 7919u) % Memory::kSize, Memory::kSize);
}

struct Machine {
  Memory mem;
  Cpu cpu{mem};
};

void prepare(Machine& m, const Case& c, const std::vector<uint8_t>& code, uint32_t seed) {
  fill(m.mem, seed);
  m.mem.write_block(Memory::linear(kCode, 0), code.data(), uint32_t(code.size()));
  m.cpu.set_sreg(CS, kCode);
  m.cpu.set_ip(0);
  m.cpu.set_sreg(DS, c.ds);
  m.cpu.set_sreg(ES, c.es);
  m.cpu.set_reg(SI, c.si);
  m.cpu.set_reg(DI, c.di);
  m.cpu.set_reg(CX, c.cx);
  m.cpu.set_reg(AX, c.ax);
  m.cpu.set_flags(c.flags);
}

TEST(RepBlocks, MatchTheInstructionRepeatedOneElementAtATime) {
  // Word moves onto their own source at an odd distance read each word
  // before writing it: a byte copy would replicate instead.
  const Case fixed[] = {{0xF3, 0xA5, 0x2000, 0x2000, 0x100, 0x101, 40, 0, 0},
                        {0xF3, 0xA5, 0x2000, 0x2000, 0x100, 0x103, 40, 0, 0},
                        {0xF3, 0xA4, 0x2000, 0x2000, 0x100, 0x101, 40, 0, 0}};
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    std::mt19937 rng(seed);
    const Case c = seed <= std::size(fixed) ? fixed[seed - 1] : random_case(rng);
    const bool compares = (c.op & 0xF6) == 0xA6;
    // rep op; hlt   against   jcxz end; l: op; loop(z/nz) l; end: hlt
    const uint8_t loop = !compares ? 0xE2 : c.rep == 0xF3 ? 0xE1 : 0xE0;
    Machine block, single;
    prepare(block, c, {c.rep, c.op, 0xF4}, seed);
    prepare(single, c, {0xE3, 0x03, c.op, loop, 0xFD, 0xF4}, seed);
    // Budgets that end inside the instruction now and then.
    const uint64_t slice = seed % 3 == 0 ? 1 + rng() % 50 : 1u << 20;
    for (int i = 0; i < 100000 && !block.cpu.halted(); ++i) block.cpu.run(slice);
    single.cpu.run(1u << 20);
    ASSERT_TRUE(block.cpu.halted() && single.cpu.halted()) << "seed " << seed;
    const Reg16 regs[] = {CX, SI, DI, AX};
    for (Reg16 r : regs) ASSERT_EQ(block.cpu.reg(r), single.cpu.reg(r)) << "seed " << seed << " register " << r;
    // LOOP leaves the flags alone, so both show those of the last compare.
    ASSERT_EQ(block.cpu.flags(), single.cpu.flags()) << "seed " << seed;
    // Apart from the two programs themselves.
    for (Machine* m : {&block, &single}) std::memset(m->mem.data() + Memory::linear(kCode, 0), 0, 8);
    ASSERT_EQ(std::memcmp(block.mem.data(), single.mem.data(), Memory::kSize), 0) << "seed " << seed;
  }
}

// REPE CMPS over long equal stretches, ending at a difference in every
// place of an eight-byte chunk, or at none.
TEST(RepBlocks, RepeCompareEndsAtTheFirstDifference) {
  for (uint8_t op : {uint8_t(0xA6), uint8_t(0xA7)}) {
    for (int at = -1; at < 40; ++at) {
      const Case c{0xF3, op, 0x2000, 0x3000, 0x100, 0x300, 30, 0, 0};
      Machine block, single;
      prepare(block, c, {c.rep, c.op, 0xF4}, 1);
      prepare(single, c, {0xE3, 0x03, c.op, 0xE1, 0xFD, 0xF4}, 1);
      for (Machine* m : {&block, &single}) {
        for (uint16_t i = 0; i < 64; ++i) {
          const uint8_t v = uint8_t(i * 37);
          m->mem.write8(Memory::linear(c.ds, uint16_t(c.si + i)), v);
          m->mem.write8(Memory::linear(c.es, uint16_t(c.di + i)), uint8_t(i == at ? v ^ 0x40 : v));
        }
        m->cpu.run(1u << 20);
        ASSERT_TRUE(m->cpu.halted());
      }
      for (Reg16 r : {CX, SI, DI}) ASSERT_EQ(block.cpu.reg(r), single.cpu.reg(r)) << int(op) << " at " << at;
      ASSERT_EQ(block.cpu.flags(), single.cpu.flags()) << int(op) << " at " << at;
    }
  }
}

}  // namespace
}  // namespace kvn
