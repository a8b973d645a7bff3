// The processor's state outside the instruction loop: reset, registers,
// interrupt entry and the attention word that the run loop polls.
#include "pc/cpu/cpu.h"

#include "pc/cpu/access.h"

namespace kvn {

Cpu::Cpu(Memory& memory) : mem_(memory), ram_(memory.data()), fpu_(std::make_unique<Fpu>(memory)) {
  reset();
  set_recompiler(RecompilerOptions{});
}

void Cpu::set_recompiler(const RecompilerOptions& options) {
  jit_on_ = options.enabled && Recompiler::available();
  jit_ = jit_on_ ? std::make_unique<Recompiler>(*this, options) : nullptr;
}

Cpu::~Cpu() = default;

void Cpu::set_hooks(CpuHooks* hooks) { hooks_ = hooks ? hooks : &default_hooks_; }

void Cpu::reset() {
  r_ = Regs{};
  for (auto& s : sr_) s = 0;
  sr_[CS] = 0xFFFF;
  ip_ = 0;
  flags_ = 0xF002;
  executed_ = 0;
  end_ = 0;
  for (auto& v : irr_) v = 0;
  halted_ = false;
  trap_due_ = false;
  attention_.store(0, std::memory_order_relaxed);
  limit_.store(0, std::memory_order_relaxed);
  fpu_->reset();
}

// Bits 12-15 read as ones on the 8086, bit 1 is always one, 3 and 5 zero.
void Cpu::set_flags(uint16_t v) {
  flags_ = uint16_t((v & 0x0FD5) | 0xF002);
  update_attention();
}

void Cpu::push(uint16_t v) { push16(v); }
uint16_t Cpu::pop() { return pop16(); }

// Both in sequential order, paired with arm_limit(): either the loop thread
// sees the bit when it re-arms, or this store of 0 comes after its store.
void Cpu::request_stop() {
  attention_.fetch_or(kAttnStop, std::memory_order_seq_cst);
  limit_.store(0, std::memory_order_seq_cst);
}

void Cpu::arm_limit() {
  limit_.store(end_, std::memory_order_seq_cst);
  if (attention_.load(std::memory_order_seq_cst)) limit_.store(0, std::memory_order_relaxed);
}

void Cpu::request_interrupt(uint8_t vector) {
  irr_[vector >> 6] |= uint64_t(1) << (vector & 63);
  update_attention();
}

int Cpu::take_irq() {
  for (int i = 0; i < 4; ++i) {
    if (irr_[i]) {
      int bit = __builtin_ctzll(irr_[i]);
      irr_[i] &= irr_[i] - 1;
      return i * 64 + bit;
    }
  }
  return -1;
}

// Entry clears TF, which also cancels a single-step trap due after the
// instruction that led here: the handler runs at full speed and its IRET
// brings the trap back.
void Cpu::interrupt(uint8_t n) {
  trap_due_ = false;
  push16(flags_);
  flags_ &= uint16_t(~(flags::IF | flags::TF));
  push16(sr_[CS]);
  push16(ip_);
  ip_ = rd16(0, uint16_t(n * 4));
  sr_[CS] = rd16(0, uint16_t(n * 4 + 2));
  halted_ = false;
  update_attention();
}

void Cpu::end_halt() {
  halted_ = false;
  update_attention();
}

void Cpu::software_int(uint8_t n) {
  fpu_->settle_host_unit();
  if (hooks_->software_interrupt(*this, n)) return;
  interrupt(n);
}

// The 8086 pushes the address of the instruction after the one that failed.
void Cpu::divide_error() { interrupt(0); }

// Only the bits that follow from the processor state are recomputed; the
// stop request may be set concurrently by another thread and is left alone.
void Cpu::update_attention() {
  uint32_t want = 0;
  if (irq_pending() && ((flags_ & flags::IF) || halted_)) want |= kAttnIrq;
  if ((flags_ & flags::TF) || trap_due_) want |= kAttnTrap;
  if (halted_) want |= kAttnHalt;
  constexpr uint32_t kDerived = kAttnIrq | kAttnTrap | kAttnHalt;
  uint32_t now = attention_.load(std::memory_order_relaxed);
  if ((now & kDerived) == want) return;
  attention_.fetch_and(~(kDerived & ~want), std::memory_order_relaxed);
  if (want) {
    raise_attention(want);
  } else {
    arm_limit();
  }
}

}  // namespace kvn
