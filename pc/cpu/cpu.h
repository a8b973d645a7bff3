// The virtual PC's processor: an 8086 interpreter with an 8087 beside it,
// and on x86-64 hosts a recompiler for its hot code (recompiler.h).
//
// The machine owns one Cpu per virtual PC. It talks to the outside through
// CpuHooks: I/O ports, software interrupts the machine may take over, and
// host-call gates (the byte sequence FE F8 nn, an undefined form of the FE
// group on the 8086, which no real program uses) through which code in
// virtual memory hands control to C++.
//
// run() executes until its instruction budget is spent or something asks it
// to stop (request_stop, a gate that stops, HLT with interrupts masked).
//
// Behaviour is the 8086's, not a later processor's: PUSH SP pushes the
// decremented value, shift and rotate counts are not masked, a divide error
// pushes the address of the next instruction, the opcodes 60-6F, C0, C1, C8,
// C9, D6 and F1 do what they do on the 8086 (aliases, SALC, LOCK), 0F is
// POP CS, D0-D3 /6 is SETMO, a REP prefix negates the result of IMUL and
// IDIV, and IDIV faults on a quotient of -80h (-8000h). The trap flag traps
// after each instruction that began with it set, entering INT 1 clears it,
// and MOV SS / POP SS / STI hold off interrupts for one instruction.
// Choices where an 8086 does something no program can rely on:
//  - LEA, LES, LDS and the far CALL/JMP of group FF with a register operand
//    use the offset of the last memory operand decoded (as the chip does).
//  - FE /2../7, apart from the gate FE F8 nn, act as the FF form of the same
//    group (CALL, JMP, PUSH) on a word operand.
//  - Undefined forms of 8F, C6 and C7 ignore the reg field.
//  - A REP string instruction interrupted between iterations resumes at its
//    first prefix, so every prefix survives (the chip loses all but one).
//  - request_interrupt() wakes HLT even with IF clear; the interrupt itself
//    is only taken once IF is set, and the processor goes on after the HLT.
//  - While halted with IF set, run() spends the rest of its budget as idle
//    time (executed() advances) and returns kBudget, so that devices paced by
//    the instruction count keep going.
//  - More than 15 prefixes in a row end the instruction there, so that
//    memory filled with prefix bytes cannot keep the host inside one
//    instruction.
//
// Threads: request_stop() may be called from any thread; everything else
// belongs to the thread that calls run() (hooks run on it too).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "pc/cpu/fpu.h"
#include "pc/cpu/recompiler.h"
#include "pc/memory.h"

#define KVN_CPU_HOT [[gnu::always_inline]] inline

namespace kvn {

class Cpu;
namespace alu {
struct Lazy;
}

// Register numbers in the 8086's own encoding order.
enum Reg16 : uint8_t { AX, CX, DX, BX, SP, BP, SI, DI };
enum Reg8 : uint8_t { AL, CL, DL, BL, AH, CH, DH, BH };
enum SegReg : uint8_t { ES, CS, SS, DS };

namespace flags {
constexpr uint16_t CF = 0x0001, PF = 0x0004, AF = 0x0010, ZF = 0x0040, SF = 0x0080,
                   TF = 0x0100, IF = 0x0200, DF = 0x0400, OF = 0x0800;
}

class CpuHooks {
 public:
  virtual ~CpuHooks() = default;
  virtual uint8_t in8(uint16_t /*port*/) { return 0xFF; }
  virtual void out8(uint16_t /*port*/, uint8_t /*value*/) {}
  // INT n, INT 3 and INTO, before the processor vectors through the table.
  // Return true when the machine has done the work itself; the processor
  // then goes on after the INT instruction as if an IRET had returned.
  virtual bool software_interrupt(Cpu& /*cpu*/, uint8_t /*n*/) { return false; }
  // FE F8 nn was executed; IP already points past it.
  virtual void host_call(Cpu& /*cpu*/, uint8_t /*n*/) {}
};

enum class StopReason : uint8_t {
  kBudget,     // the instruction budget of run() was spent
  kRequested,  // request_stop() was called (from a hook or another thread)
  kHalted,     // HLT with interrupts disabled and nothing pending
};

class Cpu {
 public:
  explicit Cpu(Memory& memory);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  Memory& memory() { return mem_; }
  Fpu& fpu() { return *fpu_; }
  // Without a coprocessor (an empty socket) the escape instructions are
  // decoded, their memory operand addressed, and nothing else happens:
  // FNSTSW writes no status word, so a program's probe finds none.
  void set_coprocessor(bool present) {
    coprocessor_ = present;
    if (jit_) jit_->flush();  // translations call the coprocessor
  }
  bool coprocessor() const { return coprocessor_; }
  void set_hooks(CpuHooks* hooks);  // nullptr: ports read FFh, no gates

  // Power-on state: registers zero, CS:IP = FFFF:0000, flags 0xF002
  // (bits 12-15 read as ones on the 8086), FPU initialised.
  void reset();

  // Registers. 8-bit registers are the halves of AX..BX.
  uint16_t reg(Reg16 r) const { return r_.w[r & 7]; }
  void set_reg(Reg16 r, uint16_t v) { r_.w[r & 7] = v; }
  uint8_t reg8(Reg8 r) const { return r_.b[byte_index(r)]; }
  void set_reg8(Reg8 r, uint8_t v) { r_.b[byte_index(r)] = v; }
  uint16_t sreg(SegReg s) const { return sr_[s & 3]; }
  void set_sreg(SegReg s, uint16_t v) { sr_[s & 3] = v; }
  uint16_t ip() const { return ip_; }
  // Setting IP from outside also ends a halt: the caller has decided where
  // the processor goes on.
  void set_ip(uint16_t v) {
    ip_ = v;
    if (halted_) end_halt();
  }
  uint16_t flags() const { return flags_; }  // as PUSHF would push them
  void set_flags(uint16_t v);
  bool flag(uint16_t mask) const { return (flags() & mask) != 0; }
  void set_flag(uint16_t mask, bool on) { set_flags(on ? (flags() | mask) : (flags() & ~mask)); }

  // Stack helpers for hooks that build or unwind frames (far calls, IRET).
  void push(uint16_t v);
  uint16_t pop();

  // Runs at most `budget` instructions (a REP string instruction counts one
  // per iteration). Returns why it stopped; executed() tells how far it got.
  StopReason run(uint64_t budget);
  void request_stop();
  uint64_t executed() const { return executed_; }  // instructions since reset()

  // Executes exactly one instruction with its prefixes, a REP string
  // instruction to the end of its count, and nothing else: no pending
  // interrupt or trap is taken before or after it. For tests and debuggers.
  void step();

  // A hardware interrupt request (timer, keyboard): taken before the next
  // instruction when IF is set, and it wakes a halted processor. Requests
  // for the same vector that are not yet taken count once, as on an
  // interrupt controller; of several vectors the lowest is taken first.
  void request_interrupt(uint8_t vector);
  bool halted() const { return halted_; }

  // Enters interrupt `n` as the processor would (push flags, CS, IP; clear
  // IF and TF; load the vector). Hooks use it to reflect an interrupt.
  void interrupt(uint8_t n);

  // Hot code translated into host code (see recompiler.h), on by default
  // where the host has a recompiler; off, the interpreter does everything.
  // Either way every instruction has the same effect and count.
  void set_recompiler(const RecompilerOptions& options);
  bool recompiling() const { return jit_on_; }
  const Recompiler* recompiler() const { return jit_.get(); }

 private:
  friend class Recompiler;
  // Bits of attention_: the run loop sees the word through limit_ once per
  // instruction and only looks closer when it is not zero.
  enum : uint32_t {
    kAttnStop = 1,    // request_stop()
    kAttnIrq = 2,     // a request is pending and IF is set (or HLT waits)
    kAttnTrap = 4,    // TF is set, or a trap is due after this instruction
    kAttnShadow = 8,  // MOV/POP SS: no interrupt before the next instruction
    kAttnHalt = 16,   // HLT executed
  };

  // AL CL DL BL AH CH DH BH within the little-endian word array.
  static constexpr uint8_t kByteIndex[8] = {0, 2, 4, 6, 1, 3, 5, 7};
  static constexpr unsigned byte_index(unsigned r) { return kByteIndex[r & 7]; }

  // Instruction execution (execute.cpp, strings.cpp, groups.cpp). The loop
  // keeps IP, the flags and the instruction count in locals (registers);
  // the out-of-line parts see them through the members, which the loop
  // writes back before it calls them. Code is fetched through a Code view:
  // a plain pointer to the code segment when the segment lies below 1 MiB
  // (every CS up to F000h), the masked form for the few that run past it.
  // The loop is built for each and hands back (nullopt) when CS moves from
  // one kind to the other, so that run() can go on in the other build.
  template <bool kWrap>
  struct Code {
    const uint8_t* p;  // the code segment, or all of memory when kWrap
    uint32_t base;     // the code segment's base, used when kWrap
    KVN_CPU_HOT uint8_t at(uint16_t ip) const {
      if constexpr (kWrap) {
        return p[(base + ip) & Memory::kMask];
      } else {
        return p[ip];
      }
    }
  };
  static constexpr bool wraps(uint16_t cs) { return cs > 0xF000; }
  template <bool kWrap>
  KVN_CPU_HOT Code<kWrap> code() const {
    const uint32_t base = uint32_t(sr_[CS]) << 4;
    if constexpr (kWrap) {
      return {ram_, base};
    } else {
      return {ram_ + base, base};
    }
  }
  template <bool kStep, bool kWrap>
  std::optional<StopReason> loop();
  bool service(StopReason& why);
  bool run_translated();
  void interpret_one();
  void update_attention();
  void raise_attention(uint32_t bits) {
    attention_.fetch_or(bits, std::memory_order_relaxed);
    limit_.store(0, std::memory_order_relaxed);
  }
  void arm_limit();
  void end_halt();
  bool irq_pending() const { return (irr_[0] | irr_[1] | irr_[2] | irr_[3]) != 0; }
  int take_irq();
  void software_int(uint8_t n);
  void divide_error();
  void string_op(uint8_t op);
  bool string_block(uint8_t op);
  void shift_group(uint8_t op);
  void group_f6(uint8_t op);
  void group_ff(uint8_t op);
  void bcd_op(uint8_t op);
  // Hooks are host code: the coprocessor gives the host unit back first.
  uint8_t port_in8(uint16_t port) {
    fpu_->settle_host_unit();
    return hooks_->in8(port);
  }
  void port_out8(uint16_t port, uint8_t v) {
    fpu_->settle_host_unit();
    hooks_->out8(port, v);
  }

  // Hot helpers (access.h), forced inline: the compiler's size heuristics
  // otherwise leave them as calls in the big loop.
  KVN_CPU_HOT uint8_t fetch8();
  KVN_CPU_HOT uint16_t fetch16();
  KVN_CPU_HOT uint8_t rd8(uint16_t seg, uint16_t off) const;
  KVN_CPU_HOT uint16_t rd16(uint16_t seg, uint16_t off) const;
  KVN_CPU_HOT void wr8(uint16_t seg, uint16_t off, uint8_t v);
  KVN_CPU_HOT void wr16(uint16_t seg, uint16_t off, uint16_t v);
  KVN_CPU_HOT void decode_modrm();
  KVN_CPU_HOT uint16_t default_seg(uint8_t seg) const;
  KVN_CPU_HOT uint8_t rm8() const;
  KVN_CPU_HOT uint16_t rm16() const;
  KVN_CPU_HOT void set_rm8(uint8_t v);
  KVN_CPU_HOT void set_rm16(uint16_t v);
  KVN_CPU_HOT uint8_t& b(unsigned r) { return r_.b[byte_index(r)]; }
  KVN_CPU_HOT uint16_t& w(unsigned r) { return r_.w[r]; }
  KVN_CPU_HOT void push16(uint16_t v);
  KVN_CPU_HOT uint16_t pop16();
  // The loop's own decoder works on its local IP and segment override.
  struct Operand {
    uint8_t modrm;
    uint16_t seg, off;  // memory forms
    bool is_reg() const { return modrm >= 0xC0; }
    unsigned reg() const { return (modrm >> 3) & 7; }
    unsigned rm() const { return modrm & 7; }
  };
  template <class C>
  KVN_CPU_HOT Operand decode(uint16_t& ip, C csb, uint8_t ovr);
  template <class C>
  KVN_CPU_HOT Operand decode_mem(uint8_t modrm, uint16_t& ip, C csb, uint8_t ovr);
  KVN_CPU_HOT uint8_t get8(const Operand& m) const;
  KVN_CPU_HOT uint16_t get16(const Operand& m) const;
  KVN_CPU_HOT void put8(const Operand& m, uint8_t v);
  KVN_CPU_HOT void put16(const Operand& m, uint16_t v);
  template <int OP, int FORM, class C>
  KVN_CPU_HOT void alu_form(uint16_t& ip, C csb, uint16_t fl, alu::Lazy& z, uint8_t ovr);

  // The loop polls one word per instruction: limit_ is end_ while nothing
  // needs attention and 0 as soon as something does, so a single compare
  // against the instruction count covers both the budget and attention_.
  // Whoever sets an attention bit stores 0 here after it; the loop thread
  // re-arms it (arm_limit) in an order that cannot lose a concurrent stop.
  std::atomic<uint64_t> limit_{0};
  std::atomic<uint32_t> attention_{0};
  Memory& mem_;
  uint8_t* ram_;
  std::unique_ptr<Fpu> fpu_;
  CpuHooks default_hooks_;
  CpuHooks* hooks_ = &default_hooks_;
  std::unique_ptr<Recompiler> jit_;
  bool jit_on_ = false;

  union Regs {
    uint16_t w[8];
    uint8_t b[16];
  } r_{};
  uint16_t sr_[4]{};
  uint16_t ip_ = 0;
  uint16_t flags_ = 0xF002;

  uint64_t executed_ = 0;
  uint64_t end_ = 0;  // executed_ value at which run() hands back
  uint32_t rep_break_mask_ = 0;  // attention bits that cut a REP short
  uint64_t irr_[4]{};            // pending hardware interrupt vectors
  bool halted_ = false;
  bool coprocessor_ = true;
  bool trap_due_ = false;

  // Decoding state of the instruction being executed.
  uint16_t start_ip_ = 0;    // first prefix byte
  uint8_t seg_ovr_ = 0xFF;   // segment override, 0xFF for none
  uint8_t rep_ = 0;          // F2 or F3 prefix, 0 for none
  uint8_t modrm_ = 0, mod_ = 0, reg_ = 0, rm_ = 0;
  uint16_t ea_seg_ = 0, ea_off_ = 0;
};

}  // namespace kvn
