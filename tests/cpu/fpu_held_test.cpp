// While the processor runs, the coprocessor keeps the host's unit set up
// for the guest from one instruction to the next: control word loaded once,
// flags read only when asked for, the top registers left on the host stack,
// the common forms done there by handlers of their own. None of that may
// show: random streams of coprocessor instructions (with NaNs, infinities,
// denormals, unnormals, overflowing values, changing control words, unmasked
// exceptions, status and environment stores and clears among them), and the
// register forms at the edge of what the host stack holds, must leave the
// same registers, status, pointers and memory as the coprocessor driven one
// instruction at a time, which takes the general way throughout. And host
// code that runs in between (hooks) must see the host's own arithmetic.
#if !KVN_SOFT_FPU  // about the host unit itself
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/cpu/fpu.h"
#include "pc/memory.h"
#include "tests/cpu/fpu_random_program.h"

namespace kvn {
namespace {

using namespace fpu_program;

struct Outcome {
  uint16_t status, control, tags;
  uint8_t regs[8][10];
  std::vector<uint8_t> results;
};

Outcome outcome(Fpu& fpu, const Memory& mem) {
  Outcome o{fpu.status_word(), fpu.control_word(), fpu.tag_word(), {}, {}};
  for (int i = 0; i < 8; ++i) {
    const long double v = fpu.st(i);
    std::memcpy(o.regs[i], &v, 10);
  }
  const uint8_t* base = mem.data() + Memory::linear(kData, 0);
  o.results.assign(base + kResults, base + kResultsEnd);
  return o;
}

// Runs the program on a processor (the unit held throughout) and on a
// coprocessor alone, and compares what they leave.
void expect_same_outcome(const std::vector<Instruction>& program, const char* what, uint32_t n) {
  Memory run_mem;
  put_data(run_mem);
  const std::vector<uint8_t> code = encode(program);
  run_mem.write_block(Memory::linear(kCode, 0), code.data(), uint32_t(code.size()));
  Cpu cpu(run_mem);
  cpu.set_sreg(CS, kCode);
  cpu.set_ip(0);
  cpu.set_sreg(DS, kData);
  ASSERT_EQ(cpu.run(10000), StopReason::kHalted) << what << " " << n;

  Memory alone_mem;
  put_data(alone_mem);
  Fpu alone(alone_mem);
  uint16_t ip = 0;
  for (const Instruction& in : program) {
    alone.execute({in.opcode, in.modrm, kData, in.disp, kCode, ip});
    ip = uint16_t(ip + (in.modrm < 0xC0 ? 4 : 2));
  }

  const Outcome a = outcome(cpu.fpu(), run_mem), b = outcome(alone, alone_mem);
  EXPECT_EQ(a.status, b.status) << what << " " << n;
  EXPECT_EQ(a.control, b.control) << what << " " << n;
  EXPECT_EQ(a.tags, b.tags) << what << " " << n;
  EXPECT_EQ(std::memcmp(a.regs, b.regs, sizeof a.regs), 0) << what << " " << n;
  EXPECT_EQ(a.results, b.results) << what << " " << n;
}

TEST(FpuHeldAcrossInstructions, RunMatchesOneInstructionAtATime) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(seed);
    std::vector<Instruction> program;
    for (int i = 0; i < 120; ++i) program.push_back(random_instruction(rng));
    expect_same_outcome(program, "seed", seed);
    if (::testing::Test::HasFailure()) return;
  }
}

// Results that leave the ordinary numbers while their register is on the
// host stack, and then meet a rule only the general path knows: under
// projective infinity (FINIT's default) the sum of two infinities is an
// invalid operation, where the host adds them.
TEST(FpuHeldAcrossInstructions, InfinitiesGoTheGeneralWay) {
  const uint16_t big = kDoubles + 8 * 3, one = kDoubles, zero = kDoubles + 8 * 6;
  const uint16_t status = kResults + 0x200, result = kResults;
  const Instruction square = {0xD8, 0xC8, 0}, twice = {0xD8, 0xC0, 0};
  const std::vector<std::vector<Instruction>> cases = {
      // (1e300)^32 overflows the extended range; infinity + infinity.
      {memory(0xDD, 0, big), square, square, square, square, square, twice,
       memory(0xDD, 7, status), memory(0xDD, 3, result)},
      // 1/0 + 1/0 by the popping register form.
      {memory(0xDD, 0, one), memory(0xDC, 6, zero), memory(0xDD, 0, one), memory(0xDC, 6, zero),
       {0xDE, 0xC1, 0}, memory(0xDD, 7, status), memory(0xDD, 3, result)},
      // The same with the zero divide in the register form.
      {memory(0xDD, 0, one), memory(0xDD, 0, zero), {0xDE, 0xF9, 0}, twice,
       memory(0xDD, 7, status), memory(0xDD, 3, result)},
  };
  for (uint32_t i = 0; i < cases.size(); ++i) expect_same_outcome(cases[i], "case", i);
}

// The stores that end the directed cases: the status and six registers.
void store_all(std::vector<Instruction>& program) {
  program.push_back(memory(0xDD, 7, kResults + 0x200));
  for (uint16_t i = 0; i < 6; ++i) program.push_back(memory(0xDD, 3, uint16_t(kResults + 8 * i)));
}

// The host stack holds at most four guest registers: every register form
// with the deepest of them and with the first one beyond.
TEST(FpuHeldAcrossInstructions, RegisterFormsAtTheEdgeOfTheCache) {
  const uint8_t forms[][2] = {
      {0xD9, 0xC0}, {0xD9, 0xC8}, {0xDD, 0xD0}, {0xDD, 0xD8}, {0xDD, 0xC0}, {0xD8, 0xD0},
      {0xD8, 0xD8}, {0xD8, 0xC0}, {0xD8, 0xF8}, {0xDC, 0xC8}, {0xDC, 0xE8}, {0xDE, 0xC0},
      {0xDE, 0xF0}, {0xDF, 0xD8}};
  const uint16_t values[] = {0, 1, 2, 12, 13};  // 1, -2.5, 0.1, 1.0000001, 7
  for (uint32_t f = 0; f < std::size(forms); ++f) {
    for (uint8_t i : {3, 4}) {
      std::vector<Instruction> program;
      for (uint16_t v : values) program.push_back(memory(0xDD, 0, uint16_t(kDoubles + 8 * v)));
      program.push_back({forms[f][0], uint8_t(forms[f][1] | i), 0});
      store_all(program);
      expect_same_outcome(program, "form", f * 8 + i);
    }
  }
}

// Values that only a load of 80 bits or the general path puts in a register
// (unnormals, denormals, infinities, NaNs) moved, changed in sign or
// exchanged while others are on the host stack, then used there.
TEST(FpuHeldAcrossInstructions, UnusualValuesMovedAmongCachedOnes) {
  const uint16_t one = kDoubles, seven = kDoubles + 8 * 13, minus = kDoubles + 8 * 1;
  const std::vector<std::vector<Instruction>> tails = {
      {{0xD9, 0xC0, 0}, memory(0xDC, 0, one)},                     // FLD ST(0), FADD
      {{0xD9, 0xC1, 0}, {0xD8, 0xC1, 0}},                          // FLD ST(1), FADD ST(1)
      {{0xD9, 0xE1, 0}, memory(0xDC, 1, seven)},                   // FABS, FMUL
      {{0xD9, 0xE0, 0}, memory(0xDC, 1, seven)},                   // FCHS, FMUL
      {memory(0xDD, 0, one), {0xD9, 0xC9, 0}, memory(0xDC, 0, one)},  // FXCH ST(1)
      {{0xDD, 0xD1, 0}, {0xD9, 0xC9, 0}, memory(0xDC, 4, one)},    // FST ST(1), FXCH
      {{0xD8, 0xD1, 0}, {0xDE, 0xD9, 0}},                          // FCOM ST(1), FCOMPP
      {{0xD9, 0xE4, 0}, {0xD9, 0xFC, 0}, {0xD9, 0xFA, 0}},         // FTST, FRNDINT, FSQRT
  };
  // The value on top of a cached one, and under one.
  for (uint32_t v = 0; v < 9; ++v) {
    const Instruction value = v < 8 ? memory(0xDB, 5, uint16_t(kExtendeds + 10 * v))
                                    : memory(0xDD, 0, minus);
    for (uint32_t t = 0; t < tails.size(); ++t) {
      for (uint32_t under = 0; under < 2; ++under) {
        std::vector<Instruction> program = {memory(0xDD, 0, minus)};
        program.insert(under ? program.begin() : program.end(), value);
        program.insert(program.end(), tails[t].begin(), tails[t].end());
        store_all(program);
        expect_same_outcome(program, "value, tail, order", v * 32 + t * 2 + under);
      }
    }
  }
}

// A hook runs host code in the middle of a run in which the guest has
// chopping at 24 bits loaded: the host's own extended arithmetic must be
// as always, and the guest's next instructions still under its own control.
class ArithmeticHook : public CpuHooks {
 public:
  bool software_interrupt(Cpu& /*cpu*/, uint8_t /*n*/) override {
    volatile long double one = 1, three = 3;
    const long double third = one / three;
    std::memcpy(&bits, &third, 10);
    return true;
  }
  uint8_t bits[10]{};
};

TEST(FpuHeldAcrossInstructions, HooksSeeTheHostsOwnArithmetic) {
  Memory mem;
  put_data(mem);
  mem.write16(kData, 0x2F0, 0x0C3F);  // chop, 24 bits, all masked
  const std::vector<uint8_t> code = {
      0xD9, 0x2E, 0xF0, 0x02,  // fldcw [2F0h]
      0xDD, 0x06, 0x00, 0x01,  // fld qword [100h]      1
      0xDC, 0x36, 0x68, 0x01,  // fdiv qword [168h]     / 7
      0xCD, 0x21,              // int 21h (the hook)
      0xDC, 0x36, 0x68, 0x01,  // fdiv qword [168h]     / 7 again, still chopped
      0xD9, 0x1E, 0x00, 0x04,  // fstp dword [400h]
      0xF4};
  mem.write_block(Memory::linear(kCode, 0), code.data(), uint32_t(code.size()));
  Cpu cpu(mem);
  ArithmeticHook hook;
  cpu.set_hooks(&hook);
  cpu.set_sreg(CS, kCode);
  cpu.set_ip(0);
  cpu.set_sreg(DS, kData);
  ASSERT_EQ(cpu.run(100), StopReason::kHalted);
  const uint8_t third[10] = {0xAB, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xFD, 0x3F};
  EXPECT_EQ(std::memcmp(hook.bits, third, 10), 0);
  // 1/49 chopped to 24 bits twice over, then stored as a single.
  uint32_t single;
  mem.read_block(Memory::linear(kData, 0x400), &single, 4);
  EXPECT_EQ(single, 0x3CA72F04u);
  EXPECT_EQ(cpu.fpu().status_word() & 0x3F, 0x20);  // inexact only
}

}  // namespace
}  // namespace kvn

#endif  // !KVN_SOFT_FPU
