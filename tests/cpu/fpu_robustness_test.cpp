// Any byte sequence is safe: every escape encoding under random register
// contents and control words, operands at the ends of segments and of
// memory, and nothing written outside the operand's bytes.
#include <cfenv>
#include <random>
#include <vector>

#include "tests/cpu/fpu_test_support.h"

namespace kvn::fpu_test {
namespace {

// The largest operand, FSAVE/FRSTOR's 94 bytes.
constexpr unsigned kLargest = 94;

class FpuRobustness : public FpuTest {
 protected:
  std::mt19937 rng{20260101};
  std::vector<uint8_t> reference;

  void randomise_memory() {
    for (uint32_t a = 0; a < Memory::kSize; a += 4) {
      const uint32_t r = rng();
      for (int i = 0; i < 4; ++i) mem.write8(a + i, uint8_t(r >> (8 * i)));
    }
    reference.assign(mem.data(), mem.data() + Memory::kSize);
  }

  // Random registers, tags, status and control word through FRSTOR, which
  // takes arbitrary bytes (unnormals, NaNs, denormals all come along).
  void random_state(uint16_t seg, uint16_t off) {
    fpu.execute({0xDD, 0x26, seg, off, 0, 0});
  }

  void execute_and_check(uint8_t opcode, uint8_t modrm, uint16_t seg, uint16_t off) {
    fpu.execute({opcode, modrm, seg, off, uint16_t(rng()), uint16_t(rng())});
    // Put the bytes the instruction may have written back, so that at the
    // end any difference is a write outside an operand.
    for (unsigned i = 0; i < kLargest; ++i) {
      const uint32_t a = Memory::linear(seg, uint16_t(off + i));
      mem.write8(a, reference[a]);
    }
  }

  void expect_memory_untouched() {
    EXPECT_EQ(std::memcmp(mem.data(), reference.data(), Memory::kSize), 0);
  }
};

TEST_F(FpuRobustness, EveryEncodingAtTheEdgesOfMemory) {
  randomise_memory();
  struct Place {
    uint16_t seg, off;
  };
  const Place places[] = {{0x0000, 0x0000}, {0x1000, 0xFFFF}, {0x2000, 0xFFA0},
                          {0xFFFF, 0x0010}, {0xFFFF, 0xFFF9}, {0xF000, 0xFFFE}};
  for (const Place& p : places) {
    for (int opcode = 0xD8; opcode <= 0xDF; ++opcode) {
      for (int modrm = 0; modrm < 256; ++modrm) {
        if (modrm % 16 == 0) random_state(uint16_t(rng()), uint16_t(rng()));
        execute_and_check(uint8_t(opcode), uint8_t(modrm), p.seg, p.off);
      }
    }
  }
  expect_memory_untouched();
}

TEST_F(FpuRobustness, RandomInstructionStreams) {
  randomise_memory();
  for (int i = 0; i < 200000; ++i) {
    if (i % 64 == 0) random_state(uint16_t(rng()), uint16_t(rng()));
    const uint32_t r = rng();
    // Mostly escapes, some other bytes that must be ignored.
    const uint8_t opcode = (r & 0x70) ? uint8_t(0xD8 | (r & 7)) : uint8_t(r >> 24);
    execute_and_check(opcode, uint8_t(r >> 8), uint16_t(rng()), uint16_t(rng()));
  }
  expect_memory_untouched();
  for (int i = 0; i < 8; ++i) fpu.st(i);
  fpu.status_word();
  fpu.tag_word();
}

TEST_F(FpuRobustness, HostArithmeticIsLeftAsItWas) {
  // The guest's control word never leaks into the host's own arithmetic.
  set_cw(0x0C00);  // chop, 24 bits, everything unmasked
  push(1);
  push(0);
  reg(0xDE, 0xF9);  // 1/0 with zero divide unmasked
  reg(0xD9, 0xFA);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  volatile long double one = 1, three = 3;
  EXPECT_EQ(ext_of(one / three), (Ext{0xAAAAAAAAAAAAAAABull, 0x3FFD}));
}

}  // namespace
}  // namespace kvn::fpu_test
