// The run loop and the one-byte opcode map. Everything that runs in a tight
// loop of ordinary code is decoded here, in one dense switch; the rarer
// groups (strings, shifts, multiply and divide, BCD) live in their own files.
#include <limits>

#include "pc/cpu/access.h"
#include "pc/cpu/alu.h"
#include "pc/cpu/cpu.h"

namespace kvn {

namespace {

KVN_CPU_HOT bool condition(uint16_t f, uint8_t cc) {
  bool r;
  switch ((cc >> 1) & 7) {
    case 0: r = f & flags::OF; break;
    case 1: r = f & flags::CF; break;
    case 2: r = f & flags::ZF; break;
    case 3: r = f & (flags::CF | flags::ZF); break;
    case 4: r = f & flags::SF; break;
    case 5: r = f & flags::PF; break;
    case 6: r = bool(f & flags::SF) != bool(f & flags::OF); break;
    default: r = (f & flags::ZF) || bool(f & flags::SF) != bool(f & flags::OF); break;
  }
  return r != bool(cc & 1);
}

}  // namespace

// FORM is the low three bits of the opcode in the 00-3F block:
// r/m8,r8  r/m16,r16  r8,r/m8  r16,r/m16  AL,imm8  AX,imm16.
template <int OP, int FORM>
KVN_CPU_HOT void Cpu::alu_form() {
  constexpr bool kWrites = OP != 7;
  if constexpr (FORM == 0) {
    decode_modrm();
    uint8_t r = uint8_t(alu::op<OP, 8>(flags_, rm8(), b(reg_)));
    if (kWrites) set_rm8(r);
  } else if constexpr (FORM == 1) {
    decode_modrm();
    uint16_t r = uint16_t(alu::op<OP, 16>(flags_, rm16(), w(reg_)));
    if (kWrites) set_rm16(r);
  } else if constexpr (FORM == 2) {
    decode_modrm();
    uint8_t r = uint8_t(alu::op<OP, 8>(flags_, b(reg_), rm8()));
    if (kWrites) b(reg_) = r;
  } else if constexpr (FORM == 3) {
    decode_modrm();
    uint16_t r = uint16_t(alu::op<OP, 16>(flags_, w(reg_), rm16()));
    if (kWrites) w(reg_) = r;
  } else if constexpr (FORM == 4) {
    uint8_t r = uint8_t(alu::op<OP, 8>(flags_, b(AL), fetch8()));
    if (kWrites) b(AL) = r;
  } else {
    uint16_t r = uint16_t(alu::op<OP, 16>(flags_, w(AX), fetch16()));
    if (kWrites) w(AX) = r;
  }
}

#define KVN_ALU_CASES(base, OP)                 \
  case base + 0: alu_form<OP, 0>(); return; \
  case base + 1: alu_form<OP, 1>(); return; \
  case base + 2: alu_form<OP, 2>(); return; \
  case base + 3: alu_form<OP, 3>(); return; \
  case base + 4: alu_form<OP, 4>(); return; \
  case base + 5: alu_form<OP, 5>(); return;

KVN_CPU_HOT void Cpu::execute() {
  start_ip_ = ip_;
  seg_ovr_ = 0xFF;
  rep_ = 0;
  unsigned prefixes = 0;
next:
  uint8_t op = fetch8();
  switch (op) {
    KVN_ALU_CASES(0x00, 0)
    KVN_ALU_CASES(0x08, 1)
    KVN_ALU_CASES(0x10, 2)
    KVN_ALU_CASES(0x18, 3)
    KVN_ALU_CASES(0x20, 4)
    KVN_ALU_CASES(0x28, 5)
    KVN_ALU_CASES(0x30, 6)
    KVN_ALU_CASES(0x38, 7)

    case 0x06: case 0x0E: case 0x16: case 0x1E:
      push16(sr_[(op >> 3) & 3]);
      return;
    case 0x07: case 0x0F: case 0x17: case 0x1F:
      sr_[(op >> 3) & 3] = pop16();
      if (op == 0x17) attention_.fetch_or(kAttnShadow, std::memory_order_relaxed);
      return;

    // Prefixes. A run of them longer than any real instruction ends the
    // instruction, so that memory full of prefix bytes cannot hang the host.
    case 0x26: case 0x2E: case 0x36: case 0x3E:
      seg_ovr_ = (op >> 3) & 3;
      if (++prefixes < 16) goto next;
      return;
    case 0xF0: case 0xF1:
      if (++prefixes < 16) goto next;
      return;
    case 0xF2: case 0xF3:
      rep_ = op;
      if (++prefixes < 16) goto next;
      return;

    case 0x27: case 0x2F: case 0x37: case 0x3F: case 0xD4: case 0xD5:
      bcd_op(op);
      return;

    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
      w(op & 7) = uint16_t(alu::inc<16>(flags_, w(op & 7)));
      return;
    case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F:
      w(op & 7) = uint16_t(alu::dec<16>(flags_, w(op & 7)));
      return;
    // PUSH SP stores the value SP has after the decrement, as the 8086 does.
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57:
      w(SP) = uint16_t(w(SP) - 2);
      wr16(sr_[SS], w(SP), w(op & 7));
      return;
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: {
      uint16_t v = pop16();
      w(op & 7) = v;
      return;
    }

    // 60-6F are the 8086's second copy of the conditional jumps.
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x66: case 0x67:
    case 0x68: case 0x69: case 0x6A: case 0x6B: case 0x6C: case 0x6D: case 0x6E: case 0x6F:
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
    case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F: {
      int8_t d = int8_t(fetch8());
      if (condition(flags_, op & 15)) ip_ = uint16_t(ip_ + d);
      return;
    }

    case 0x80: case 0x82: {
      decode_modrm();
      uint8_t r = uint8_t(alu::op_dyn<8>(reg_, flags_, rm8(), fetch8()));
      if (reg_ != 7) set_rm8(r);
      return;
    }
    case 0x81: {
      decode_modrm();
      uint16_t r = uint16_t(alu::op_dyn<16>(reg_, flags_, rm16(), fetch16()));
      if (reg_ != 7) set_rm16(r);
      return;
    }
    case 0x83: {
      decode_modrm();
      uint16_t imm = uint16_t(int16_t(int8_t(fetch8())));
      uint16_t r = uint16_t(alu::op_dyn<16>(reg_, flags_, rm16(), imm));
      if (reg_ != 7) set_rm16(r);
      return;
    }
    case 0x84:
      decode_modrm();
      alu::logic<8>(flags_, rm8() & b(reg_));
      return;
    case 0x85:
      decode_modrm();
      alu::logic<16>(flags_, rm16() & w(reg_));
      return;
    case 0x86: {
      decode_modrm();
      uint8_t v = rm8();
      set_rm8(b(reg_));
      b(reg_) = v;
      return;
    }
    case 0x87: {
      decode_modrm();
      uint16_t v = rm16();
      set_rm16(w(reg_));
      w(reg_) = v;
      return;
    }
    case 0x88: decode_modrm(); set_rm8(b(reg_)); return;
    case 0x89: decode_modrm(); set_rm16(w(reg_)); return;
    case 0x8A: decode_modrm(); b(reg_) = rm8(); return;
    case 0x8B: decode_modrm(); w(reg_) = rm16(); return;
    case 0x8C: decode_modrm(); set_rm16(sr_[reg_ & 3]); return;
    case 0x8D: decode_modrm(); w(reg_) = ea_off_; return;
    case 0x8E:
      decode_modrm();
      sr_[reg_ & 3] = rm16();
      if ((reg_ & 3) == SS) attention_.fetch_or(kAttnShadow, std::memory_order_relaxed);
      return;
    case 0x8F: {
      // The value is popped before the address is used, so a destination
      // that names SP sees the incremented SP.
      uint16_t v = pop16();
      decode_modrm();
      set_rm16(v);
      return;
    }

    case 0x90: return;
    case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
      uint16_t v = w(op & 7);
      w(op & 7) = w(AX);
      w(AX) = v;
      return;
    }
    case 0x98: w(AX) = uint16_t(int16_t(int8_t(b(AL)))); return;
    case 0x99: w(DX) = (w(AX) & 0x8000) ? 0xFFFF : 0; return;
    case 0x9A: {
      uint16_t off = fetch16();
      uint16_t seg = fetch16();
      push16(sr_[CS]);
      push16(ip_);
      sr_[CS] = seg;
      ip_ = off;
      return;
    }
    case 0x9B: return;  // WAIT: the coprocessor is synchronous
    case 0x9C: push16(flags_); return;
    case 0x9D: set_flags(pop16()); return;
    case 0x9E:
      flags_ = uint16_t((flags_ & 0xFF00) | (b(AH) & 0xD5) | 0x02);
      return;
    case 0x9F: b(AH) = uint8_t(flags_); return;

    case 0xA0: b(AL) = rd8(default_seg(DS), fetch16()); return;
    case 0xA1: w(AX) = rd16(default_seg(DS), fetch16()); return;
    case 0xA2: wr8(default_seg(DS), fetch16(), b(AL)); return;
    case 0xA3: wr16(default_seg(DS), fetch16(), w(AX)); return;
    case 0xA4: case 0xA5: case 0xA6: case 0xA7:
    case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF:
      string_op(op);
      return;
    case 0xA8: alu::logic<8>(flags_, b(AL) & fetch8()); return;
    case 0xA9: alu::logic<16>(flags_, w(AX) & fetch16()); return;

    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
      b(op & 7) = fetch8();
      return;
    case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
      w(op & 7) = fetch16();
      return;

    // C0/C1 and C8/C9 are the 8086's copies of C2/C3 and CA/CB.
    case 0xC0: case 0xC2: {
      uint16_t n = fetch16();
      ip_ = pop16();
      w(SP) = uint16_t(w(SP) + n);
      return;
    }
    case 0xC1: case 0xC3: ip_ = pop16(); return;
    case 0xC4: case 0xC5: {
      decode_modrm();
      w(reg_) = rd16(ea_seg_, ea_off_);
      sr_[op == 0xC4 ? ES : DS] = rd16(ea_seg_, uint16_t(ea_off_ + 2));
      return;
    }
    case 0xC6: decode_modrm(); set_rm8(fetch8()); return;
    case 0xC7: decode_modrm(); set_rm16(fetch16()); return;
    case 0xC8: case 0xCA: {
      uint16_t n = fetch16();
      ip_ = pop16();
      sr_[CS] = pop16();
      w(SP) = uint16_t(w(SP) + n);
      return;
    }
    case 0xC9: case 0xCB:
      ip_ = pop16();
      sr_[CS] = pop16();
      return;
    case 0xCC: software_int(3); return;
    case 0xCD: software_int(fetch8()); return;
    case 0xCE:
      if (flags_ & flags::OF) software_int(4);
      return;
    case 0xCF:
      ip_ = pop16();
      sr_[CS] = pop16();
      set_flags(pop16());
      return;

    case 0xD0: case 0xD1: case 0xD2: case 0xD3:
      shift_group(op);
      return;
    case 0xD6: b(AL) = (flags_ & flags::CF) ? 0xFF : 0x00; return;
    case 0xD7: b(AL) = rd8(default_seg(DS), uint16_t(w(BX) + b(AL))); return;
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:
      esc_op(op);
      return;

    case 0xE0: case 0xE1: case 0xE2: {
      int8_t d = int8_t(fetch8());
      uint16_t cx = uint16_t(w(CX) - 1);
      w(CX) = cx;
      bool take = cx != 0;
      if (op == 0xE0) take = take && !(flags_ & flags::ZF);
      if (op == 0xE1) take = take && (flags_ & flags::ZF);
      if (take) ip_ = uint16_t(ip_ + d);
      return;
    }
    case 0xE3: {
      int8_t d = int8_t(fetch8());
      if (w(CX) == 0) ip_ = uint16_t(ip_ + d);
      return;
    }
    case 0xE4: b(AL) = hooks_->in8(fetch8()); return;
    case 0xE5: {
      uint8_t port = fetch8();
      uint8_t lo = hooks_->in8(port);
      w(AX) = uint16_t(lo | (hooks_->in8(uint8_t(port + 1)) << 8));
      return;
    }
    case 0xE6: hooks_->out8(fetch8(), b(AL)); return;
    case 0xE7: {
      uint8_t port = fetch8();
      hooks_->out8(port, b(AL));
      hooks_->out8(uint8_t(port + 1), b(AH));
      return;
    }
    case 0xE8: {
      uint16_t d = fetch16();
      push16(ip_);
      ip_ = uint16_t(ip_ + d);
      return;
    }
    case 0xE9: {
      uint16_t d = fetch16();
      ip_ = uint16_t(ip_ + d);
      return;
    }
    case 0xEA: {
      uint16_t off = fetch16();
      sr_[CS] = fetch16();
      ip_ = off;
      return;
    }
    case 0xEB: {
      int8_t d = int8_t(fetch8());
      ip_ = uint16_t(ip_ + d);
      return;
    }
    case 0xEC: b(AL) = hooks_->in8(w(DX)); return;
    case 0xED: {
      uint8_t lo = hooks_->in8(w(DX));
      w(AX) = uint16_t(lo | (hooks_->in8(uint16_t(w(DX) + 1)) << 8));
      return;
    }
    case 0xEE: hooks_->out8(w(DX), b(AL)); return;
    case 0xEF:
      hooks_->out8(w(DX), b(AL));
      hooks_->out8(uint16_t(w(DX) + 1), b(AH));
      return;

    case 0xF4:
      halted_ = true;
      attention_.fetch_or(kAttnHalt, std::memory_order_relaxed);
      return;
    case 0xF5: flags_ ^= flags::CF; return;
    case 0xF6: case 0xF7: group_f6(op); return;
    case 0xF8: flags_ &= uint16_t(~flags::CF); return;
    case 0xF9: flags_ |= flags::CF; return;
    case 0xFA: flags_ &= uint16_t(~flags::IF); update_attention(); return;
    case 0xFB:
      if (!(flags_ & flags::IF)) attention_.fetch_or(kAttnShadow, std::memory_order_relaxed);
      flags_ |= flags::IF;
      update_attention();
      return;
    case 0xFC: flags_ &= uint16_t(~flags::DF); return;
    case 0xFD: flags_ |= flags::DF; return;
    case 0xFE: case 0xFF: group_ff(op); return;
    default: return;
  }
}

#undef KVN_ALU_CASES

// Called at an instruction boundary when the attention word is not zero.
// Returns false when run() must hand back, with the reason in `why`.
bool Cpu::service(StopReason& why) {
  uint32_t a = attention_.load(std::memory_order_relaxed);
  if (a & kAttnStop) {
    attention_.fetch_and(~uint32_t(kAttnStop), std::memory_order_relaxed);
    why = StopReason::kRequested;
    return false;
  }
  if (trap_due_) {
    trap_due_ = false;
    interrupt(1);
  }
  if (a & kAttnShadow) {
    attention_.fetch_and(~uint32_t(kAttnShadow), std::memory_order_relaxed);
  } else if ((flags_ & flags::IF) && irq_pending()) {
    interrupt(uint8_t(take_irq()));
  }
  if (halted_) {
    if (irq_pending()) {
      halted_ = false;
    } else if (!(flags_ & flags::IF)) {
      why = StopReason::kHalted;
      return false;
    } else {
      executed_ = end_;
      why = StopReason::kBudget;
      return false;
    }
  }
  if (flags_ & flags::TF) trap_due_ = true;
  update_attention();
  return true;
}

StopReason Cpu::run(uint64_t budget) {
  end_ = executed_ + budget;
  rep_break_mask_ = ~uint32_t(0);
  while (executed_ < end_) {
    if (attention_.load(std::memory_order_relaxed)) [[unlikely]] {
      StopReason why;
      if (!service(why)) return why;
    }
    ++executed_;
    execute();
  }
  if (attention_.load(std::memory_order_relaxed) & kAttnStop) {
    attention_.fetch_and(~uint32_t(kAttnStop), std::memory_order_relaxed);
    return StopReason::kRequested;
  }
  return StopReason::kBudget;
}

void Cpu::step() {
  end_ = std::numeric_limits<uint64_t>::max();
  rep_break_mask_ = 0;
  ++executed_;
  execute();
  end_ = executed_;
}

}  // namespace kvn
