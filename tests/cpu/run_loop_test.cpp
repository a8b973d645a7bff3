// The processor as the machine drives it: budgets, stop requests, hooks,
// interrupts (software, hardware, exceptions, single step), HLT, REP
// instructions that are cut short and resumed, and arbitrary bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/memory.h"

namespace kvn {
namespace {

constexpr uint16_t kCode = 0x1000, kData = 0x2000, kStack = 0x3000;

class RecordingHooks : public CpuHooks {
 public:
  uint8_t in8(uint16_t port) override { return uint8_t(port + 1); }
  void out8(uint16_t port, uint8_t value) override { outs.push_back({port, value}); }
  bool software_interrupt(Cpu& /*cpu*/, uint8_t n) override {
    ints.push_back(n);
    return take_over;
  }
  void host_call(Cpu& cpu, uint8_t n) override {
    calls.push_back(n);
    call_ip = cpu.ip();
    if (stop_on_call) cpu.request_stop();
  }
  std::vector<std::pair<uint16_t, uint8_t>> outs;
  std::vector<uint8_t> ints, calls;
  uint16_t call_ip = 0;
  bool take_over = false, stop_on_call = false;
};

class CpuRun : public ::testing::Test {
 protected:
  CpuRun() : mem_(std::make_unique<Memory>()), cpu_(*mem_) {
    cpu_.set_hooks(&hooks_);
    cpu_.set_sreg(CS, kCode);
    cpu_.set_ip(0);
    cpu_.set_sreg(DS, kData);
    cpu_.set_sreg(ES, kData);
    cpu_.set_sreg(SS, kStack);
    cpu_.set_reg(SP, 0x1000);
  }
  void load(const std::vector<uint8_t>& code, uint16_t seg = kCode, uint16_t off = 0) {
    for (size_t i = 0; i < code.size(); ++i) mem_->write8(seg, uint16_t(off + i), code[i]);
  }
  // Interrupt vector n -> seg:off.
  void vector(uint8_t n, uint16_t seg, uint16_t off) {
    mem_->write16(uint32_t(n) * 4, off);
    mem_->write16(uint32_t(n) * 4 + 2, seg);
  }
  uint16_t stack_word(int i) { return mem_->read16(kStack, uint16_t(cpu_.reg(SP) + 2 * i)); }

  std::unique_ptr<Memory> mem_;
  Cpu cpu_;
  RecordingHooks hooks_;
};

TEST_F(CpuRun, BudgetIsExactAndResumable) {
  load({0x40, 0xEB, 0xFD});  // l: inc ax; jmp l
  EXPECT_EQ(cpu_.run(1001), StopReason::kBudget);
  EXPECT_EQ(cpu_.executed(), 1001u);
  EXPECT_EQ(cpu_.reg(AX), 501);
  EXPECT_EQ(cpu_.run(1), StopReason::kBudget);
  EXPECT_EQ(cpu_.reg(AX), 501);
  EXPECT_EQ(cpu_.ip(), 0);
  // The largest budget means no limit, not an overflow to none.
  load({0x40, 0xF4});
  EXPECT_EQ(cpu_.run(UINT64_MAX), StopReason::kHalted);
  EXPECT_EQ(cpu_.reg(AX), 502);
}

TEST_F(CpuRun, HostCallGateRunsHookPastTheGateAndCanStop) {
  load({0xFE, 0xF8, 0x42, 0x40, 0xF4});  // gate 42h; inc ax; hlt
  hooks_.stop_on_call = true;
  EXPECT_EQ(cpu_.run(100), StopReason::kRequested);
  EXPECT_EQ(hooks_.calls, std::vector<uint8_t>{0x42});
  EXPECT_EQ(hooks_.call_ip, 3);
  EXPECT_EQ(cpu_.ip(), 3);
  EXPECT_EQ(cpu_.executed(), 1u);
  EXPECT_EQ(cpu_.run(100), StopReason::kHalted);  // the stop was consumed
  EXPECT_EQ(cpu_.reg(AX), 1);
  EXPECT_TRUE(cpu_.halted());
}

TEST_F(CpuRun, StopRequestedBeforeRunReturnsAtOnce) {
  load({0x40, 0xEB, 0xFD});
  cpu_.request_stop();
  EXPECT_EQ(cpu_.run(100), StopReason::kRequested);
  EXPECT_EQ(cpu_.executed(), 0u);
}

TEST_F(CpuRun, SoftwareInterruptHookOrVectorTable) {
  vector(0x21, 0x4000, 0x0010);
  load({0xCF}, 0x4000, 0x0010);                    // iret
  load({0xCD, 0x21, 0xCC, 0xCE, 0x40, 0xF4});      // int 21h; int 3; into; inc ax; hlt
  vector(3, 0x4000, 0x0010);
  hooks_.take_over = true;
  cpu_.set_flags(0);                               // OF clear: INTO does nothing
  EXPECT_EQ(cpu_.run(100), StopReason::kHalted);
  EXPECT_EQ(hooks_.ints, (std::vector<uint8_t>{0x21, 3}));
  EXPECT_EQ(cpu_.reg(AX), 1);

  // Not taken over: the processor vectors, pushing flags, CS and the return IP.
  hooks_.take_over = false;
  hooks_.ints.clear();
  cpu_.set_ip(0);
  cpu_.set_flags(flags::OF | flags::TF);
  ASSERT_EQ(cpu_.run(1), StopReason::kBudget);
  EXPECT_FALSE(cpu_.flag(flags::TF));  // entry clears TF (and IF)
  EXPECT_EQ(stack_word(2), 0xF002 | flags::OF | flags::TF);
  mem_->write16(kStack, uint16_t(cpu_.reg(SP) + 4), 0xF002 | flags::OF);
  EXPECT_EQ(cpu_.sreg(CS), 0x4000);
  EXPECT_EQ(cpu_.ip(), 0x0010);
  EXPECT_EQ(stack_word(0), 2);
  EXPECT_EQ(stack_word(1), kCode);
  EXPECT_EQ(stack_word(2), 0xF002 | flags::OF);
  vector(4, 0x4000, 0x0010);
  EXPECT_EQ(cpu_.run(100), StopReason::kHalted);  // iret, int 3, iret, into, iret, ...
  EXPECT_EQ(hooks_.ints, (std::vector<uint8_t>{0x21, 3, 4}));
  EXPECT_EQ(cpu_.reg(AX), 2);
}

TEST_F(CpuRun, DivideErrorPushesTheNextInstruction) {
  vector(0, 0x4000, 0);
  load({0xF4}, 0x4000, 0);          // handler: hlt
  load({0xB3, 0x00, 0xF6, 0xF3});   // mov bl, 0; div bl
  cpu_.set_flags(0);
  EXPECT_EQ(cpu_.run(100), StopReason::kHalted);
  EXPECT_EQ(stack_word(0), 4);
  EXPECT_EQ(stack_word(1), kCode);
  EXPECT_TRUE(hooks_.ints.empty());  // exceptions do not go through the hook
}

TEST_F(CpuRun, PortHooksSeeBothBytesOfWordTransfers) {
  load({0xBA, 0x10, 0x03, 0xB8, 0x34, 0x12, 0xEF, 0xE5, 0x60, 0xF4});
  // mov dx, 310h; mov ax, 1234h; out dx, ax; in ax, 60h; hlt
  cpu_.set_flags(0);
  EXPECT_EQ(cpu_.run(100), StopReason::kHalted);
  ASSERT_EQ(hooks_.outs.size(), 2u);
  EXPECT_EQ(hooks_.outs[0], (std::pair<uint16_t, uint8_t>{0x310, 0x34}));
  EXPECT_EQ(hooks_.outs[1], (std::pair<uint16_t, uint8_t>{0x311, 0x12}));
  EXPECT_EQ(cpu_.reg(AX), 0x6261);
}

TEST_F(CpuRun, HardwareInterruptWaitsForIfAndWakesHlt) {
  vector(0x08, 0x4000, 0);
  load({0xFF, 0x06, 0x00, 0x01, 0xCF}, 0x4000, 0);  // inc word [100h]; iret
  // cli; nop; sti; hlt; inc ax; cli; hlt
  load({0xFA, 0x90, 0xFB, 0xF4, 0x40, 0xFA, 0xF4});
  EXPECT_EQ(cpu_.run(2), StopReason::kBudget);
  cpu_.request_interrupt(0x08);
  EXPECT_EQ(cpu_.run(1), StopReason::kBudget);  // STI: the request still waits
  EXPECT_EQ(mem_->read16(kData, 0x100), 0);
  EXPECT_EQ(cpu_.run(1), StopReason::kBudget);  // HLT, taken after it
  EXPECT_EQ(cpu_.run(100), StopReason::kHalted);
  EXPECT_EQ(mem_->read16(kData, 0x100), 1);
  EXPECT_EQ(cpu_.reg(AX), 1);

  // Halted with IF set: the budget passes as idle time until a request.
  load({0xFB, 0xF4, 0x40, 0xFA, 0xF4});  // sti; hlt; inc ax; cli; hlt
  cpu_.set_ip(0);
  uint64_t before = cpu_.executed();
  EXPECT_EQ(cpu_.run(1000), StopReason::kBudget);
  EXPECT_EQ(cpu_.executed(), before + 1000);
  EXPECT_TRUE(cpu_.halted());
  cpu_.request_interrupt(0x08);
  EXPECT_EQ(cpu_.run(1000), StopReason::kHalted);
  EXPECT_EQ(mem_->read16(kData, 0x100), 2);
  EXPECT_EQ(cpu_.reg(AX), 2);
}

TEST_F(CpuRun, LowestPendingVectorIsTakenFirstAndRepeatsCountOnce) {
  vector(0x09, 0x4000, 0);
  vector(0x08, 0x4000, 8);
  load({0xFE, 0x06, 0x00, 0x01, 0xCF}, 0x4000, 0);  // irq 9: inc byte [100h]
  load({0xC6, 0x06, 0x00, 0x01, 0x10, 0xCF}, 0x4000, 8);  // irq 8: mov byte [100h], 10h
  load({0xFB, 0x90, 0x90, 0x90, 0xFA, 0xF4});
  cpu_.request_interrupt(0x09);
  cpu_.request_interrupt(0x08);
  cpu_.request_interrupt(0x08);
  EXPECT_EQ(cpu_.run(100), StopReason::kHalted);
  EXPECT_EQ(mem_->read8(kData, 0x100), 0x11);  // 8 first, then 9, 8 only once
}

TEST_F(CpuRun, TrapFlagStepsEveryInstructionWhileSet) {
  vector(1, 0x4000, 0);
  load({0xFF, 0x06, 0x00, 0x01, 0xCF}, 0x4000, 0);  // inc word [100h]; iret
  load({0x9C, 0x58, 0x80, 0xCC, 0x01, 0x50, 0x9D,   // pushf; pop ax; or ah, 1; push ax; popf
        0x90, 0x90,                                 // nop; nop
        0x9C, 0x58, 0x80, 0xE4, 0xFE, 0x50, 0x9D,   // pushf; pop ax; and ah, FEh; push ax; popf
        0xF4});
  cpu_.set_flags(0);
  EXPECT_EQ(cpu_.run(1000), StopReason::kHalted);
  // Traps follow each instruction that began with TF set: from the first
  // NOP up to and including the POPF that clears it.
  EXPECT_EQ(mem_->read16(kData, 0x100), 7);
}

TEST_F(CpuRun, RepCutShortResumesWithEveryPrefix) {
  // cs rep movsb from CS:0100h to ES:0200h, 10 bytes; then hlt.
  load({0x2E, 0xF3, 0xA4, 0xF4});
  for (int i = 0; i < 10; ++i) mem_->write8(kCode, uint16_t(0x100 + i), uint8_t(0xA0 + i));
  cpu_.set_reg(SI, 0x100);
  cpu_.set_reg(DI, 0x200);
  cpu_.set_reg(CX, 10);
  cpu_.set_flags(0);
  EXPECT_EQ(cpu_.run(3), StopReason::kBudget);
  EXPECT_EQ(cpu_.reg(CX), 7);
  EXPECT_EQ(cpu_.ip(), 0);
  EXPECT_EQ(cpu_.run(100), StopReason::kHalted);
  EXPECT_EQ(cpu_.reg(CX), 0);
  EXPECT_EQ(cpu_.executed(), 11u);  // ten iterations and the HLT
  for (int i = 0; i < 10; ++i) EXPECT_EQ(mem_->read8(kData, uint16_t(0x200 + i)), 0xA0 + i) << i;
}

TEST_F(CpuRun, InterruptBetweenRepIterationsReturnsToThePrefix) {
  vector(0x08, 0x4000, 0);
  load({0xFE, 0x06, 0x00, 0x03, 0xCF}, 0x4000, 0);  // inc byte [300h]; iret
  load({0xF3, 0xAB, 0xFA, 0xF4});                   // rep stosw; cli; hlt
  cpu_.set_reg(AX, 0x5A5A);
  cpu_.set_reg(DI, 0x200);
  cpu_.set_reg(CX, 8);
  cpu_.set_flags(flags::IF);
  EXPECT_EQ(cpu_.run(2), StopReason::kBudget);
  cpu_.request_interrupt(0x08);
  EXPECT_EQ(cpu_.run(100), StopReason::kHalted);
  EXPECT_EQ(mem_->read8(kData, 0x300), 1);
  EXPECT_EQ(cpu_.reg(DI), 0x210);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mem_->read16(kData, uint16_t(0x200 + 2 * i)), 0x5A5A) << i;
}


// Block moves and fills: overlap, and the wrap at offset FFFFh and at the
// top of memory, which the 8086 applies to every single iteration.
TEST_F(CpuRun, RepMovsAndStosWrapAndOverlapAsTheChipDoes) {
  struct Case {
    const char* what;
    uint8_t op;
    uint16_t es, di, si, cx;
    std::vector<std::pair<uint32_t, uint8_t>> before, after;
  };
  const uint32_t ds = uint32_t(kData) << 4;
  const std::vector<Case> cases = {
      {"movsb onto its own source, one byte up", 0xA4, kData, 0x101, 0x100, 4,
       {{ds + 0x100, 0x11}, {ds + 0x101, 0x22}},
       {{ds + 0x101, 0x11}, {ds + 0x102, 0x11}, {ds + 0x103, 0x11}, {ds + 0x104, 0x11}}},
      {"movsw through offset FFFFh", 0xA5, kData, 0x200, 0xFFFE, 2,
       {{ds + 0xFFFE, 0x01}, {ds + 0xFFFF, 0x02}, {ds + 0x0000, 0x03}, {ds + 0x0001, 0x04}},
       {{ds + 0x200, 0x01}, {ds + 0x201, 0x02}, {ds + 0x202, 0x03}, {ds + 0x203, 0x04}}},
      {"stosw across the top of memory", 0xAB, 0xFFFF, 0x000E, 0, 2,
       {},
       {{0xFFFFE, 0x34}, {0xFFFFF, 0x12}, {0x00000, 0x34}, {0x00001, 0x12}}},
      {"stosb through offset FFFFh", 0xAA, kData, 0xFFFF, 0, 2,
       {},
       {{ds + 0xFFFF, 0x34}, {ds + 0x0000, 0x34}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [a, v] : c.before) mem_->write8(a, v);
    load({0xF3, c.op, 0xF4});
    cpu_.set_ip(0);
    cpu_.set_sreg(ES, c.es);
    cpu_.set_reg(DI, c.di);
    cpu_.set_reg(SI, c.si);
    cpu_.set_reg(CX, c.cx);
    cpu_.set_reg(AX, 0x1234);
    cpu_.set_flags(0);
    EXPECT_EQ(cpu_.run(1000), StopReason::kHalted);
    EXPECT_EQ(cpu_.reg(CX), 0);
    uint16_t size = (c.op & 1) ? 2 : 1;
    EXPECT_EQ(cpu_.reg(DI), uint16_t(c.di + c.cx * size));
    for (const auto& [a, v] : c.after) EXPECT_EQ(mem_->read8(a), v) << std::hex << a;
  }
}

TEST_F(CpuRun, EscapeHandsOperandAddressToCoprocessor) {
  double v = 2.5;
  mem_->write_block(Memory::linear(0x5000, 0x10), &v, sizeof v);
  cpu_.set_sreg(ES, 0x5000);
  load({0xD9, 0xE8, 0x26, 0xDD, 0x06, 0x10, 0x00, 0xF4});  // fld1; fld qword [es:10h]; hlt
  cpu_.set_flags(0);
  EXPECT_EQ(cpu_.run(100), StopReason::kHalted);
  EXPECT_EQ(cpu_.fpu().st(0), 2.5L);
  EXPECT_EQ(cpu_.fpu().st(1), 1.0L);
}

TEST_F(CpuRun, FlagsKeepTheBitsTheChipFixes) {
  cpu_.set_flags(0);
  EXPECT_EQ(cpu_.flags(), 0xF002);
  cpu_.set_flags(0xFFFF);
  EXPECT_EQ(cpu_.flags(), 0xFFD7);
}

TEST_F(CpuRun, WordAccessesWrapInSegmentAndAtTopOfMemory) {
  // mov ax, [FFFFh]; mov [FFFFh], bx with DS = 2000h: the high byte comes
  // from / goes to offset 0 of the segment. Then the same at FFFF:000F,
  // the last byte of memory, whose successor is address 0.
  load({0xA1, 0xFF, 0xFF, 0x89, 0x1E, 0xFF, 0xFF, 0x8E, 0xDA, 0xA1, 0x0F, 0x00, 0xF4});
  mem_->write8(kData, 0xFFFF, 0x34);
  mem_->write8(kData, 0x0000, 0x12);
  cpu_.set_reg(BX, 0xBBAA);
  cpu_.set_reg(DX, 0xFFFF);
  mem_->write8(0xFFFFF, 0x78);
  mem_->write8(0x00000, 0x56);
  cpu_.set_flags(0);
  ASSERT_EQ(cpu_.run(2), StopReason::kBudget);
  EXPECT_EQ(cpu_.reg(AX), 0x1234);
  EXPECT_EQ(mem_->read8(kData, 0xFFFF), 0xAA);
  EXPECT_EQ(mem_->read8(kData, 0x0000), 0xBB);
  EXPECT_EQ(cpu_.run(100), StopReason::kHalted);
  EXPECT_EQ(cpu_.reg(AX), 0x5678);
}

// Whatever the bytes, the host survives and memory stays inside 1 MiB.
TEST(CpuArbitraryBytes, RunWithoutHarm) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    auto mem = std::make_unique<Memory>();
    std::mt19937 rng(seed);
    for (uint32_t a = 0; a < Memory::kSize; ++a) mem->write8(a, uint8_t(rng()));
    Cpu cpu(*mem);
    cpu.set_sreg(CS, uint16_t(rng()));
    cpu.set_ip(uint16_t(rng()));
    for (int slice = 0; slice < 20; ++slice) {
      if (cpu.run(20000) == StopReason::kHalted) {
        cpu.set_flags(cpu.flags() | flags::IF);
        cpu.request_interrupt(uint8_t(rng()));
      }
    }
    SUCCEED();
  }
}

}  // namespace
}  // namespace kvn
