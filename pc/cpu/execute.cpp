// The run loop and the one-byte opcode map. Everything that runs in a tight
// loop of ordinary code is decoded here, in one dense switch, with IP, the
// flags and the instruction count held in locals; the rarer groups (string
// instructions, multiply and divide, group FF, BCD, the coprocessor escape)
// live in their own files and see the state through the members.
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

KVN_CPU_HOT uint16_t fetch16_at(const uint8_t* ram, uint32_t csb, uint16_t& ip) {
  uint16_t lo = ram[(csb + ip) & Memory::kMask];
  uint16_t hi = ram[(csb + uint16_t(ip + 1)) & Memory::kMask];
  ip = uint16_t(ip + 2);
  return uint16_t(lo | (hi << 8));
}

// Out of line so that the many places that need the flags settled do not
// each carry a copy; the record goes by value and stays in registers.
[[gnu::noinline]] uint16_t settle(uint16_t f, alu::Lazy z) { return alu::materialize(f, z); }

}  // namespace

// Fetches on the loop's local IP within the code segment.
#define F8() (ram_[(csb + ip++) & Memory::kMask])
#define F16() fetch16_at(ram_, csb, ip)
#define SEG(def) sr_[uint8_t(pfx) != 0xFF ? uint8_t(pfx) : uint8_t(def)]
// Out-of-line code works on the members: hand the locals over and back.
#define MAT()                       \
  do {                              \
    if (z.kind != alu::kNone) {     \
      fl = settle(fl, z);           \
      z.kind = alu::kNone;          \
    }                               \
  } while (0)
#define KVN_OUT()                              \
  do {                                         \
    MAT();                                     \
    ip_ = ip, flags_ = fl, executed_ = n;      \
  } while (0)
#define KVN_IN() (ip = ip_, fl = flags_, n = executed_, csb = uint32_t(sr_[CS]) << 4)
#define CALL(expr)                                    \
  do {                                                \
    start_ip_ = start, seg_ovr_ = uint8_t(pfx), rep_ = uint8_t(pfx >> 8); \
    KVN_OUT();                                        \
    expr;                                             \
    KVN_IN();                                         \
  } while (0)

// FORM is the low three bits of the opcode in the 00-3F block:
// r/m8,r8  r/m16,r16  r8,r/m8  r16,r/m16  AL,imm8  AX,imm16.
template <int OP, int FORM>
KVN_CPU_HOT void Cpu::alu_form(uint16_t& ip, uint32_t csb, uint16_t fl, alu::Lazy& z, uint8_t ovr) {
  constexpr bool kWrites = OP != 7;
  if constexpr (FORM <= 3) {
    // Register to register is the common case: tested once, up front.
    const uint8_t modrm = F8();
    const unsigned reg = (modrm >> 3) & 7, rm = modrm & 7;
    if (modrm >= 0xC0) {
      if constexpr (FORM == 0) {
        uint8_t r = uint8_t(alu::lazy_op<OP, 8>(z, fl, b(rm), b(reg)));
        if (kWrites) b(rm) = r;
      } else if constexpr (FORM == 1) {
        uint16_t r = uint16_t(alu::lazy_op<OP, 16>(z, fl, w(rm), w(reg)));
        if (kWrites) w(rm) = r;
      } else if constexpr (FORM == 2) {
        uint8_t r = uint8_t(alu::lazy_op<OP, 8>(z, fl, b(reg), b(rm)));
        if (kWrites) b(reg) = r;
      } else {
        uint16_t r = uint16_t(alu::lazy_op<OP, 16>(z, fl, w(reg), w(rm)));
        if (kWrites) w(reg) = r;
      }
      return;
    }
    const Operand m = decode_mem(modrm, ip, csb, ovr);
    if constexpr (FORM == 0) {
      uint8_t r = uint8_t(alu::lazy_op<OP, 8>(z, fl, rd8(m.seg, m.off), b(reg)));
      if (kWrites) wr8(m.seg, m.off, r);
    } else if constexpr (FORM == 1) {
      uint16_t r = uint16_t(alu::lazy_op<OP, 16>(z, fl, rd16(m.seg, m.off), w(reg)));
      if (kWrites) wr16(m.seg, m.off, r);
    } else if constexpr (FORM == 2) {
      uint8_t r = uint8_t(alu::lazy_op<OP, 8>(z, fl, b(reg), rd8(m.seg, m.off)));
      if (kWrites) b(reg) = r;
    } else {
      uint16_t r = uint16_t(alu::lazy_op<OP, 16>(z, fl, w(reg), rd16(m.seg, m.off)));
      if (kWrites) w(reg) = r;
    }
  } else if constexpr (FORM == 4) {
    uint8_t r = uint8_t(alu::lazy_op<OP, 8>(z, fl, b(AL), F8()));
    if (kWrites) b(AL) = r;
  } else {
    uint16_t r = uint16_t(alu::lazy_op<OP, 16>(z, fl, w(AX), F16()));
    if (kWrites) w(AX) = r;
  }
}

#define KVN_ALU_CASES(base, OP)                                \
  case base + 0: alu_form<OP, 0>(ip, csb, fl, z, uint8_t(pfx)); break; \
  case base + 1: alu_form<OP, 1>(ip, csb, fl, z, uint8_t(pfx)); break; \
  case base + 2: alu_form<OP, 2>(ip, csb, fl, z, uint8_t(pfx)); break; \
  case base + 3: alu_form<OP, 3>(ip, csb, fl, z, uint8_t(pfx)); break; \
  case base + 4: alu_form<OP, 4>(ip, csb, fl, z, uint8_t(pfx)); break; \
  case base + 5: alu_form<OP, 5>(ip, csb, fl, z, uint8_t(pfx)); break;

template <bool kStep>
StopReason Cpu::loop() {
  uint16_t ip = ip_, fl = flags_;
  alu::Lazy z{0, 0, 0, alu::kNone};
  uint64_t n = executed_;
  const uint64_t end = end_;
  // The code segment's base, kept up to date wherever CS is written (and
  // reloaded after out-of-line code) rather than worked out per instruction.
  uint32_t csb = uint32_t(sr_[CS]) << 4;
  while (n < end) {
    if constexpr (!kStep) {
      if (attention_.load(std::memory_order_relaxed)) [[unlikely]] {
        StopReason why;
        KVN_OUT();
        bool go = service(why);
        KVN_IN();
        if (!go) {
          KVN_OUT();
          return why;
        }
        if (n >= end) break;
      }
    }
    ++n;
    // The decoding state reaches the members only when out-of-line code
    // needs it (CALL), not on every instruction.
    const uint16_t start = ip;
    // Segment override in the low byte (FFh for none), F2/F3 in the high.
    uint32_t pfx = 0xFF;
  next:
    const uint8_t op = F8();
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
        break;
      case 0x07: case 0x0F: case 0x17: case 0x1F:
        sr_[(op >> 3) & 3] = pop16();
        csb = uint32_t(sr_[CS]) << 4;  // 0F is POP CS on the 8086
        if (op == 0x17) attention_.fetch_or(kAttnShadow, std::memory_order_relaxed);
        break;

      // Prefixes. A run of them longer than any real instruction ends the
      // instruction, so that memory full of prefix bytes cannot hang the host.
      case 0x26: case 0x2E: case 0x36: case 0x3E:
        pfx = (pfx & ~0xFFu) | ((op >> 3) & 3);
        if (uint16_t(ip - start) < 16) goto next;
        break;
      case 0xF0: case 0xF1:
        if (uint16_t(ip - start) < 16) goto next;
        break;
      case 0xF2: case 0xF3:
        pfx = (pfx & 0xFF) | (uint32_t(op) << 8);
        if (uint16_t(ip - start) < 16) goto next;
        break;

      case 0x27: case 0x2F: case 0x37: case 0x3F: case 0xD4: case 0xD5:
        CALL(bcd_op(op));
        break;

      case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
        w(op & 7) = uint16_t(alu::lazy_inc<16>(z, fl, w(op & 7)));
        break;
      case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F:
        w(op & 7) = uint16_t(alu::lazy_dec<16>(z, fl, w(op & 7)));
        break;
      // PUSH SP stores the value SP has after the decrement, as the 8086 does.
      case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57:
        w(SP) = uint16_t(w(SP) - 2);
        wr16(sr_[SS], w(SP), w(op & 7));
        break;
      case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: {
        uint16_t v = pop16();
        w(op & 7) = v;
        break;
      }

      // 60-6F are the 8086's second copy of the conditional jumps.
      case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x66: case 0x67:
      case 0x68: case 0x69: case 0x6A: case 0x6B: case 0x6C: case 0x6D: case 0x6E: case 0x6F:
      case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
      case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F: {
        int8_t d = int8_t(F8());
        bool take;
        if ((op & 14) == 4) {
          take = alu::zf_now(fl, z) != bool(op & 1);  // JZ, JNZ: the usual ones
        } else {
          MAT();
          take = condition(fl, op & 15);
        }
        if (take) ip = uint16_t(ip + d);
        break;
      }

      case 0x80: case 0x82: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        uint8_t r = uint8_t(alu::lazy_op_dyn<8>(m.reg(), z, fl, get8(m), F8()));
        if (m.reg() != 7) put8(m, r);
        break;
      }
      case 0x81: case 0x83: {
        const uint8_t modrm = F8();
        const unsigned reg = (modrm >> 3) & 7;
        if (modrm >= 0xC0) {
          uint16_t imm = op == 0x81 ? F16() : uint16_t(int16_t(int8_t(F8())));
          uint16_t r = uint16_t(alu::lazy_op_dyn<16>(reg, z, fl, w(modrm & 7), imm));
          if (reg != 7) w(modrm & 7) = r;
        } else {
          const Operand m = decode_mem(modrm, ip, csb, uint8_t(pfx));
          uint16_t imm = op == 0x81 ? F16() : uint16_t(int16_t(int8_t(F8())));
          uint16_t r = uint16_t(alu::lazy_op_dyn<16>(reg, z, fl, rd16(m.seg, m.off), imm));
          if (reg != 7) wr16(m.seg, m.off, r);
        }
        break;
      }
      case 0x84: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        alu::lazy_op<4, 8>(z, fl, get8(m), b(m.reg()));
        break;
      }
      case 0x85: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        alu::lazy_op<4, 16>(z, fl, get16(m), w(m.reg()));
        break;
      }
      case 0x86: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        uint8_t v = get8(m);
        put8(m, b(m.reg()));
        b(m.reg()) = v;
        break;
      }
      case 0x87: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        uint16_t v = get16(m);
        put16(m, w(m.reg()));
        w(m.reg()) = v;
        break;
      }
      case 0x88: { Operand m = decode(ip, csb, uint8_t(pfx)); put8(m, b(m.reg())); break; }
      case 0x89: {
        const uint8_t modrm = F8();
        if (modrm >= 0xC0) {
          w(modrm & 7) = w((modrm >> 3) & 7);
        } else {
          const Operand m = decode_mem(modrm, ip, csb, uint8_t(pfx));
          wr16(m.seg, m.off, w(m.reg()));
        }
        break;
      }
      case 0x8A: { Operand m = decode(ip, csb, uint8_t(pfx)); b(m.reg()) = get8(m); break; }
      case 0x8B: {
        const uint8_t modrm = F8();
        if (modrm >= 0xC0) {
          w((modrm >> 3) & 7) = w(modrm & 7);
        } else {
          const Operand m = decode_mem(modrm, ip, csb, uint8_t(pfx));
          w(m.reg()) = rd16(m.seg, m.off);
        }
        break;
      }
      case 0x8C: { Operand m = decode(ip, csb, uint8_t(pfx)); put16(m, sr_[m.reg() & 3]); break; }
      case 0x8D: { Operand m = decode(ip, csb, uint8_t(pfx)); w(m.reg()) = ea_off_; break; }
      case 0x8E: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        sr_[m.reg() & 3] = get16(m);
        csb = uint32_t(sr_[CS]) << 4;  // MOV CS is allowed on the 8086
        if ((m.reg() & 3) == SS) attention_.fetch_or(kAttnShadow, std::memory_order_relaxed);
        break;
      }
      case 0x8F: {
        // The value is popped before the address is used, so a destination
        // that names SP sees the incremented SP.
        uint16_t v = pop16();
        Operand m = decode(ip, csb, uint8_t(pfx));
        put16(m, v);
        break;
      }

      case 0x90: break;
      case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
        uint16_t v = w(op & 7);
        w(op & 7) = w(AX);
        w(AX) = v;
        break;
      }
      case 0x98: w(AX) = uint16_t(int16_t(int8_t(b(AL)))); break;
      case 0x99: w(DX) = (w(AX) & 0x8000) ? 0xFFFF : 0; break;
      case 0x9A: {
        uint16_t off = F16();
        uint16_t seg = F16();
        push16(sr_[CS]);
        push16(ip);
        sr_[CS] = seg;
        csb = uint32_t(seg) << 4;
        ip = off;
        break;
      }
      case 0x9B: break;  // WAIT: the coprocessor is synchronous
      case 0x9C: MAT(); push16(fl); break;
      case 0x9D: {
        uint16_t v = pop16();
        CALL(set_flags(v));
        break;
      }
      case 0x9E: MAT(); fl = uint16_t((fl & 0xFF00) | (b(AH) & 0xD5) | 0x02); break;
      case 0x9F: MAT(); b(AH) = uint8_t(fl); break;

      case 0xA0: { uint16_t a = F16(); b(AL) = rd8(SEG(DS), a); break; }
      case 0xA1: { uint16_t a = F16(); w(AX) = rd16(SEG(DS), a); break; }
      case 0xA2: { uint16_t a = F16(); wr8(SEG(DS), a, b(AL)); break; }
      case 0xA3: { uint16_t a = F16(); wr16(SEG(DS), a, w(AX)); break; }
      // Single LODS and STOS inline; the rest, and every repeated form, out
      // of line.
      case 0xAA: case 0xAB: case 0xAC: case 0xAD:
        if (!(pfx >> 8)) {
          const uint16_t step = uint16_t((fl & flags::DF) ? -(1 + (op & 1)) : 1 + (op & 1));
          switch (op) {
            case 0xAA: wr8(sr_[ES], w(DI), b(AL)); w(DI) = uint16_t(w(DI) + step); break;
            case 0xAB: wr16(sr_[ES], w(DI), w(AX)); w(DI) = uint16_t(w(DI) + step); break;
            case 0xAC: b(AL) = rd8(SEG(DS), w(SI)); w(SI) = uint16_t(w(SI) + step); break;
            default: w(AX) = rd16(SEG(DS), w(SI)); w(SI) = uint16_t(w(SI) + step); break;
          }
          break;
        }
        CALL(string_op(op));
        break;
      case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xAE: case 0xAF:
        CALL(string_op(op));
        break;
      case 0xA8: alu::lazy_op<4, 8>(z, fl, b(AL), F8()); break;
      case 0xA9: alu::lazy_op<4, 16>(z, fl, w(AX), F16()); break;

      case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
        b(op & 7) = F8();
        break;
      case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
        w(op & 7) = F16();
        break;

      // C0/C1 and C8/C9 are the 8086's copies of C2/C3 and CA/CB.
      case 0xC0: case 0xC2: {
        uint16_t k = F16();
        ip = pop16();
        w(SP) = uint16_t(w(SP) + k);
        break;
      }
      case 0xC1: case 0xC3: ip = pop16(); break;
      case 0xC4: case 0xC5: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        w(m.reg()) = rd16(ea_seg_, ea_off_);
        sr_[op == 0xC4 ? ES : DS] = rd16(ea_seg_, uint16_t(ea_off_ + 2));
        break;
      }
      case 0xC6: { Operand m = decode(ip, csb, uint8_t(pfx)); put8(m, F8()); break; }
      case 0xC7: { Operand m = decode(ip, csb, uint8_t(pfx)); put16(m, F16()); break; }
      case 0xC8: case 0xCA: {
        uint16_t k = F16();
        ip = pop16();
        sr_[CS] = pop16();
        csb = uint32_t(sr_[CS]) << 4;
        w(SP) = uint16_t(w(SP) + k);
        break;
      }
      case 0xC9: case 0xCB:
        ip = pop16();
        sr_[CS] = pop16();
        csb = uint32_t(sr_[CS]) << 4;
        break;
      case 0xCC: CALL(software_int(3)); break;
      case 0xCD: {
        uint8_t v = F8();
        CALL(software_int(v));
        break;
      }
      case 0xCE:
        MAT();
        if (fl & flags::OF) CALL(software_int(4));
        break;
      case 0xCF: {
        ip = pop16();
        sr_[CS] = pop16();
        uint16_t v = pop16();
        CALL(set_flags(v));
        break;
      }

      case 0xD0: case 0xD1: case 0xD2: case 0xD3: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        // SHL by one is an addition of the operand to itself, flags and all
        // (AF, which the 8086 leaves undefined here, follows the addition).
        if (!(op & 2) && m.reg() == 4) {
          if (op & 1) {
            uint16_t v = get16(m);
            put16(m, uint16_t(alu::lazy_op<0, 16>(z, fl, v, v)));
          } else {
            uint8_t v = get8(m);
            put8(m, uint8_t(alu::lazy_op<0, 8>(z, fl, v, v)));
          }
          break;
        }
        unsigned count = (op & 2) ? b(CL) : 1;
        if (count == 0) break;
        // Rotates keep SF, ZF, AF and PF; the shifts replace every
        // arithmetic flag, so a pending record can simply be dropped.
        if (m.reg() < 4) {
          MAT();
        } else {
          z.kind = alu::kNone;
        }
        if (op & 1) {
          put16(m, uint16_t(alu::shift<16>(fl, m.reg(), get16(m), count)));
        } else {
          put8(m, uint8_t(alu::shift<8>(fl, m.reg(), get8(m), count)));
        }
        break;
      }
      case 0xD6: b(AL) = alu::cf_now(fl, z) ? 0xFF : 0x00; break;
      case 0xD7: b(AL) = rd8(SEG(DS), uint16_t(w(BX) + b(AL))); break;
      case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:
        CALL(esc_op(op));
        break;

      case 0xE0: case 0xE1: case 0xE2: {
        int8_t d = int8_t(F8());
        uint16_t cx = uint16_t(w(CX) - 1);
        w(CX) = cx;
        bool take = cx != 0;
        if (op == 0xE0) take = take && !alu::zf_now(fl, z);
        if (op == 0xE1) take = take && alu::zf_now(fl, z);
        if (take) ip = uint16_t(ip + d);
        break;
      }
      case 0xE3: {
        int8_t d = int8_t(F8());
        if (w(CX) == 0) ip = uint16_t(ip + d);
        break;
      }
      case 0xE4: {
        uint8_t port = F8();
        CALL(b(AL) = hooks_->in8(port));
        break;
      }
      case 0xE5: {
        uint8_t port = F8();
        CALL(uint8_t lo = hooks_->in8(port); w(AX) = uint16_t(lo | (hooks_->in8(uint8_t(port + 1)) << 8)));
        break;
      }
      case 0xE6: {
        uint8_t port = F8();
        CALL(hooks_->out8(port, b(AL)));
        break;
      }
      case 0xE7: {
        uint8_t port = F8();
        CALL(hooks_->out8(port, b(AL)); hooks_->out8(uint8_t(port + 1), b(AH)));
        break;
      }
      case 0xE8: {
        uint16_t d = F16();
        push16(ip);
        ip = uint16_t(ip + d);
        break;
      }
      case 0xE9: {
        uint16_t d = F16();
        ip = uint16_t(ip + d);
        break;
      }
      case 0xEA: {
        uint16_t off = F16();
        sr_[CS] = F16();
        csb = uint32_t(sr_[CS]) << 4;
        ip = off;
        break;
      }
      case 0xEB: {
        int8_t d = int8_t(F8());
        ip = uint16_t(ip + d);
        break;
      }
      case 0xEC: CALL(b(AL) = hooks_->in8(w(DX))); break;
      case 0xED:
        CALL(uint8_t lo = hooks_->in8(w(DX)); w(AX) = uint16_t(lo | (hooks_->in8(uint16_t(w(DX) + 1)) << 8)));
        break;
      case 0xEE: CALL(hooks_->out8(w(DX), b(AL))); break;
      case 0xEF: CALL(hooks_->out8(w(DX), b(AL)); hooks_->out8(uint16_t(w(DX) + 1), b(AH))); break;

      case 0xF4:
        halted_ = true;
        attention_.fetch_or(kAttnHalt, std::memory_order_relaxed);
        break;
      case 0xF5: MAT(); fl ^= flags::CF; break;
      case 0xF6: case 0xF7: {
        // TEST, NOT and NEG inline; multiply and divide out of line.
        const uint16_t at = ip;
        const Operand m = decode(ip, csb, uint8_t(pfx));
        const unsigned r = m.reg();
        if (r >= 4) {
          ip = at;
          CALL(group_f6(op));
        } else if (op == 0xF6) {
          uint8_t v = get8(m);
          if (r < 2) {
            alu::lazy_op<4, 8>(z, fl, v, F8());
          } else {
            put8(m, r == 2 ? uint8_t(~v) : uint8_t(alu::lazy_op<5, 8>(z, fl, 0, v)));
          }
        } else {
          uint16_t v = get16(m);
          if (r < 2) {
            alu::lazy_op<4, 16>(z, fl, v, F16());
          } else {
            put16(m, r == 2 ? uint16_t(~v) : uint16_t(alu::lazy_op<5, 16>(z, fl, 0, v)));
          }
        }
        break;
      }
      case 0xF8: MAT(); fl &= uint16_t(~flags::CF); break;
      case 0xF9: MAT(); fl |= flags::CF; break;
      case 0xFA:
        fl &= uint16_t(~flags::IF);
        CALL(update_attention());
        break;
      case 0xFB:
        if (!(fl & flags::IF)) attention_.fetch_or(kAttnShadow, std::memory_order_relaxed);
        fl |= flags::IF;
        CALL(update_attention());
        break;
      case 0xFC: fl &= uint16_t(~flags::DF); break;
      case 0xFD: fl |= flags::DF; break;
      case 0xFE: {
        // INC and DEC of a byte inline; the rest of the group (and the
        // host-call gate) decodes again out of line.
        const uint16_t at = ip;
        const Operand m = decode(ip, csb, uint8_t(pfx));
        if (m.reg() == 0) {
          put8(m, uint8_t(alu::lazy_inc<8>(z, fl, get8(m))));
        } else if (m.reg() == 1) {
          put8(m, uint8_t(alu::lazy_dec<8>(z, fl, get8(m))));
        } else {
          ip = at;
          CALL(group_ff(op));
        }
        break;
      }
      case 0xFF: {
        const uint16_t at = ip;
        const Operand m = decode(ip, csb, uint8_t(pfx));
        switch (m.reg()) {
          case 0: put16(m, uint16_t(alu::lazy_inc<16>(z, fl, get16(m)))); break;
          case 1: put16(m, uint16_t(alu::lazy_dec<16>(z, fl, get16(m)))); break;
          case 6: case 7:
            if (m.modrm == 0xF4 || m.modrm == 0xFC) {  // PUSH SP: the new value
              w(SP) = uint16_t(w(SP) - 2);
              wr16(sr_[SS], w(SP), w(SP));
            } else {
              push16(get16(m));
            }
            break;
          default:
            ip = at;
            CALL(group_ff(op));
            break;
        }
        break;
      }
    }
    if constexpr (kStep) break;
  }
  KVN_OUT();
  return StopReason::kBudget;
}

#undef KVN_ALU_CASES
#undef CALL
#undef KVN_IN
#undef KVN_OUT
#undef MAT
#undef SEG
#undef F16
#undef F8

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
  // Saturating, so that a budget of "as much as it takes" works.
  const uint64_t kMax = std::numeric_limits<uint64_t>::max();
  end_ = budget > kMax - executed_ ? kMax : executed_ + budget;
  rep_break_mask_ = ~uint32_t(0);
  StopReason why = loop<false>();
  if (why == StopReason::kBudget && (attention_.load(std::memory_order_relaxed) & kAttnStop)) {
    attention_.fetch_and(~uint32_t(kAttnStop), std::memory_order_relaxed);
    return StopReason::kRequested;
  }
  return why;
}

void Cpu::step() {
  end_ = std::numeric_limits<uint64_t>::max();
  rep_break_mask_ = 0;
  loop<true>();
  end_ = executed_;
}

}  // namespace kvn
