// The run loop and the one-byte opcode map. Everything that runs in a tight
// loop of ordinary code is decoded here, one handler per opcode reached
// through a table of labels, with IP, the flags and the instruction count
// held in locals; the rarer groups (string instructions, multiply and
// divide, group FF, BCD) live in their own files and see the state through
// the members.
#include <limits>

#include "pc/cpu/access.h"
#include "pc/cpu/alu.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/recompiler.h"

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

template <class C>
KVN_CPU_HOT uint16_t fetch16_at(C csb, uint16_t& ip) {
  uint16_t lo = csb.at(ip);
  uint16_t hi = csb.at(uint16_t(ip + 1));
  ip = uint16_t(ip + 2);
  return uint16_t(lo | (hi << 8));
}

// Out of line so that the many places that need the flags settled do not
// each carry a copy; the record goes by value and stays in registers.
[[gnu::noinline]] uint16_t settle(uint16_t f, alu::Lazy z) { return alu::materialize(f, z); }

}  // namespace

// Fetches on the loop's local IP within the code segment.
#define F8() (csb.at(ip++))
#define F16() fetch16_at(csb, ip)
#define SEG(def) sr_[uint8_t(pfx) != 0xFF ? uint8_t(pfx) : uint8_t(def)]
// Out-of-line code works on the members: hand the locals over and back.
#define MAT()                       \
  do {                              \
    if (z.kind() != alu::kNone) {   \
      fl = settle(fl, z);           \
      z.b = 0;                      \
    }                               \
  } while (0)
#define KVN_OUT()                              \
  do {                                         \
    MAT();                                     \
    ip_ = ip, flags_ = fl, executed_ = n;      \
  } while (0)
// CS may have moved: a segment of the other kind goes on in the other build.
#define CS_MOVED()                             \
  do {                                         \
    if (wraps(sr_[CS]) != kWrap) goto remode;  \
    csb = code<kWrap>();                       \
  } while (0)
#define KVN_IN()                               \
  do {                                         \
    ip = ip_, fl = flags_, n = executed_;      \
    CS_MOVED();                                \
  } while (0)
#define CALL(expr)                                    \
  do {                                                \
    start_ip_ = start, seg_ovr_ = uint8_t(pfx), rep_ = uint8_t(pfx >> 8); \
    KVN_OUT();                                        \
    expr;                                             \
    KVN_IN();                                         \
  } while (0)

// A statistics build (recompiler_stats.h) counts what the interpreter runs.
#ifdef KVN_JIT_STATS
#define STAT_INSN()                                                               \
  do {                                                                            \
    if (jit_on_ && !wraps(sr_[CS])) jit_->note_interpreted(ram_ + (uint32_t(sr_[CS]) << 4), start); \
  } while (0)
#else
#define STAT_INSN() ((void)0)
#endif

// A taken branch asks the recompiler whether its target has (or should get)
// a translation.
#define PROBE_TO(label)                                           \
  do {                                                            \
    if constexpr (!kStep && !kWrap) {                             \
      if (jit_on_ && jit_->wants(sr_[CS], ip)) goto label;        \
    }                                                             \
  } while (0)
#define PROBE() PROBE_TO(recompiled)

// FORM is the low three bits of the opcode in the 00-3F block:
// r/m8,r8  r/m16,r16  r8,r/m8  r16,r/m16  AL,imm8  AX,imm16.
template <int OP, int FORM, class C>
KVN_CPU_HOT void Cpu::alu_form(uint16_t& ip, C csb, uint16_t fl, alu::Lazy& z, uint8_t ovr) {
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

#define KVN_ALU_CASES(OP, l0, l1, l2, l3, l4, l5)                  \
  op_##l0: alu_form<OP, 0>(ip, csb, fl, z, uint8_t(pfx)); NEXT(); \
  op_##l1: alu_form<OP, 1>(ip, csb, fl, z, uint8_t(pfx)); NEXT(); \
  op_##l2: alu_form<OP, 2>(ip, csb, fl, z, uint8_t(pfx)); NEXT(); \
  op_##l3: alu_form<OP, 3>(ip, csb, fl, z, uint8_t(pfx)); NEXT(); \
  op_##l4: alu_form<OP, 4>(ip, csb, fl, z, uint8_t(pfx)); NEXT(); \
  op_##l5: alu_form<OP, 5>(ip, csb, fl, z, uint8_t(pfx)); NEXT();

// Every handler ends in its own copy of the dispatch (NEXT), so that each
// indirect jump predicts from the instruction before it. One compare covers
// both the budget and the attention word (see limit_); the slow path sorts
// out which. A single step leaves after the one instruction.
#define NEXT()                                                       \
  do {                                                               \
    if constexpr (kStep) {                                           \
      goto out;                                                      \
    } else {                                                         \
      if (n >= limit_.load(std::memory_order_relaxed)) [[unlikely]] \
        goto slow;                                                   \
      ++n;                                                           \
      start = ip;                                                    \
      STAT_INSN();                                                   \
      pfx = 0xFF;                                                    \
      op = F8();                                                     \
      goto* kOps[op];                                                \
    }                                                                \
  } while (0)

// Labels as values are a GNU extension; the dispatch is built on them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
template <bool kStep, bool kWrap>
std::optional<StopReason> Cpu::loop() {
  static const void* const kOps[256] = {
      &&op_00, &&op_01, &&op_02, &&op_03, &&op_04, &&op_05, &&op_06, &&op_07,
      &&op_08, &&op_09, &&op_0A, &&op_0B, &&op_0C, &&op_0D, &&op_0E, &&op_0F,
      &&op_10, &&op_11, &&op_12, &&op_13, &&op_14, &&op_15, &&op_16, &&op_17,
      &&op_18, &&op_19, &&op_1A, &&op_1B, &&op_1C, &&op_1D, &&op_1E, &&op_1F,
      &&op_20, &&op_21, &&op_22, &&op_23, &&op_24, &&op_25, &&op_26, &&op_27,
      &&op_28, &&op_29, &&op_2A, &&op_2B, &&op_2C, &&op_2D, &&op_2E, &&op_2F,
      &&op_30, &&op_31, &&op_32, &&op_33, &&op_34, &&op_35, &&op_36, &&op_37,
      &&op_38, &&op_39, &&op_3A, &&op_3B, &&op_3C, &&op_3D, &&op_3E, &&op_3F,
      &&op_40, &&op_41, &&op_42, &&op_43, &&op_44, &&op_45, &&op_46, &&op_47,
      &&op_48, &&op_49, &&op_4A, &&op_4B, &&op_4C, &&op_4D, &&op_4E, &&op_4F,
      &&op_50, &&op_51, &&op_52, &&op_53, &&op_54, &&op_55, &&op_56, &&op_57,
      &&op_58, &&op_59, &&op_5A, &&op_5B, &&op_5C, &&op_5D, &&op_5E, &&op_5F,
      &&op_60, &&op_61, &&op_62, &&op_63, &&op_64, &&op_65, &&op_66, &&op_67,
      &&op_68, &&op_69, &&op_6A, &&op_6B, &&op_6C, &&op_6D, &&op_6E, &&op_6F,
      &&op_70, &&op_71, &&op_72, &&op_73, &&op_74, &&op_75, &&op_76, &&op_77,
      &&op_78, &&op_79, &&op_7A, &&op_7B, &&op_7C, &&op_7D, &&op_7E, &&op_7F,
      &&op_80, &&op_81, &&op_82, &&op_83, &&op_84, &&op_85, &&op_86, &&op_87,
      &&op_88, &&op_89, &&op_8A, &&op_8B, &&op_8C, &&op_8D, &&op_8E, &&op_8F,
      &&op_90, &&op_91, &&op_92, &&op_93, &&op_94, &&op_95, &&op_96, &&op_97,
      &&op_98, &&op_99, &&op_9A, &&op_9B, &&op_9C, &&op_9D, &&op_9E, &&op_9F,
      &&op_A0, &&op_A1, &&op_A2, &&op_A3, &&op_A4, &&op_A5, &&op_A6, &&op_A7,
      &&op_A8, &&op_A9, &&op_AA, &&op_AB, &&op_AC, &&op_AD, &&op_AE, &&op_AF,
      &&op_B0, &&op_B1, &&op_B2, &&op_B3, &&op_B4, &&op_B5, &&op_B6, &&op_B7,
      &&op_B8, &&op_B9, &&op_BA, &&op_BB, &&op_BC, &&op_BD, &&op_BE, &&op_BF,
      &&op_C0, &&op_C1, &&op_C2, &&op_C3, &&op_C4, &&op_C5, &&op_C6, &&op_C7,
      &&op_C8, &&op_C9, &&op_CA, &&op_CB, &&op_CC, &&op_CD, &&op_CE, &&op_CF,
      &&op_D0, &&op_D1, &&op_D2, &&op_D3, &&op_D4, &&op_D5, &&op_D6, &&op_D7,
      &&op_D8, &&op_D9, &&op_DA, &&op_DB, &&op_DC, &&op_DD, &&op_DE, &&op_DF,
      &&op_E0, &&op_E1, &&op_E2, &&op_E3, &&op_E4, &&op_E5, &&op_E6, &&op_E7,
      &&op_E8, &&op_E9, &&op_EA, &&op_EB, &&op_EC, &&op_ED, &&op_EE, &&op_EF,
      &&op_F0, &&op_F1, &&op_F2, &&op_F3, &&op_F4, &&op_F5, &&op_F6, &&op_F7,
      &&op_F8, &&op_F9, &&op_FA, &&op_FB, &&op_FC, &&op_FD, &&op_FE, &&op_FF};
  uint16_t ip = ip_, fl = flags_;
  alu::Lazy z{0, 0, 0};  // kNone
  uint64_t n = executed_;
  // The code segment, kept up to date wherever CS is written (and reloaded
  // after out-of-line code) rather than worked out per instruction.
  Code<kWrap> csb = code<kWrap>();
  // The decoding state reaches the members only when out-of-line code
  // needs it (CALL), not on every instruction.
  uint16_t start;
  // Segment override in the low byte (FFh for none), F2/F3 in the high.
  uint32_t pfx;
  unsigned op;  // a byte, held widened for the table index
  if constexpr (kStep) goto begin;
[[maybe_unused]] slow:
  if (n >= end_) goto out;
  if (attention_.load(std::memory_order_relaxed)) {
    StopReason why;
    KVN_OUT();
    bool go = service(why);
    ip = ip_, fl = flags_, n = executed_;
    if (!go) return why;
    if (n >= end_) goto out;
    CS_MOVED();
  }
  arm_limit();
  // Here the checks before the next instruction are done: if translated
  // code does not take it, the interpreter does, without checking again.
  PROBE_TO(recompiled_checked);
[[maybe_unused]] begin:
  ++n;
  start = ip;
  STAT_INSN();
  pfx = 0xFF;
next:
  op = F8();
  goto* kOps[op];
  {
      KVN_ALU_CASES(0, 00, 01, 02, 03, 04, 05)
      KVN_ALU_CASES(1, 08, 09, 0A, 0B, 0C, 0D)
      KVN_ALU_CASES(2, 10, 11, 12, 13, 14, 15)
      KVN_ALU_CASES(3, 18, 19, 1A, 1B, 1C, 1D)
      KVN_ALU_CASES(4, 20, 21, 22, 23, 24, 25)
      KVN_ALU_CASES(5, 28, 29, 2A, 2B, 2C, 2D)
      KVN_ALU_CASES(6, 30, 31, 32, 33, 34, 35)
      KVN_ALU_CASES(7, 38, 39, 3A, 3B, 3C, 3D)

      op_06: op_0E: op_16: op_1E:
        push16(sr_[(op >> 3) & 3]);
        NEXT();
      op_07: op_0F: op_17: op_1F:
        sr_[(op >> 3) & 3] = pop16();
        if (op == 0x17) raise_attention(kAttnShadow);
        CS_MOVED();  // 0F is POP CS on the 8086
        NEXT();

      // Prefixes. A run of them longer than any real instruction ends the
      // instruction, so that memory full of prefix bytes cannot hang the host.
      op_26: op_2E: op_36: op_3E:
        pfx = (pfx & ~0xFFu) | ((op >> 3) & 3);
        if (uint16_t(ip - start) < 16) goto next;
        NEXT();
      op_F0: op_F1:
        if (uint16_t(ip - start) < 16) goto next;
        NEXT();
      op_F2: op_F3:
        pfx = (pfx & 0xFF) | (uint32_t(op) << 8);
        if (uint16_t(ip - start) < 16) goto next;
        NEXT();

      op_27: op_2F: op_37: op_3F: op_D4: op_D5:
        CALL(bcd_op(op));
        NEXT();

      op_40: op_41: op_42: op_43: op_44: op_45: op_46: op_47:
        w(op & 7) = uint16_t(alu::lazy_inc<16>(z, fl, w(op & 7)));
        NEXT();
      op_48: op_49: op_4A: op_4B: op_4C: op_4D: op_4E: op_4F:
        w(op & 7) = uint16_t(alu::lazy_dec<16>(z, fl, w(op & 7)));
        NEXT();
      // PUSH SP stores the value SP has after the decrement, as the 8086 does.
      op_50: op_51: op_52: op_53: op_54: op_55: op_56: op_57:
        w(SP) = uint16_t(w(SP) - 2);
        wr16(sr_[SS], w(SP), w(op & 7));
        NEXT();
      op_58: op_59: op_5A: op_5B: op_5C: op_5D: op_5E: op_5F: {
        uint16_t v = pop16();
        w(op & 7) = v;
        NEXT();
      }

      // 60-6F are the 8086's second copy of the conditional jumps.
      op_60: op_61: op_62: op_63: op_64: op_65: op_66: op_67:
      op_68: op_69: op_6A: op_6B: op_6C: op_6D: op_6E: op_6F:
      op_70: op_71: op_72: op_73: op_74: op_75: op_76: op_77:
      op_78: op_79: op_7A: op_7B: op_7C: op_7D: op_7E: op_7F: {
        int8_t d = int8_t(F8());
        bool take;
        // The conditions on CF and ZF alone come straight from a pending
        // record; those that need SF, OF or PF settle it.
        switch (op & 14) {
          case 2: take = bool(alu::cf_now(fl, z)) != bool(op & 1); break;  // JB, JNB
          case 4: take = alu::zf_now(fl, z) != bool(op & 1); break;        // JZ, JNZ
          case 6:                                                           // JBE, JA
            take = (alu::cf_now(fl, z) || alu::zf_now(fl, z)) != bool(op & 1);
            break;
          default:
            MAT();
            take = condition(fl, op & 15);
            break;
        }
        if (take) {
          ip = uint16_t(ip + d);
          PROBE();
        }
        NEXT();
      }

      op_80: op_82: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        uint8_t r = uint8_t(alu::lazy_op_dyn<8>(m.reg(), z, fl, get8(m), F8()));
        if (m.reg() != 7) put8(m, r);
        NEXT();
      }
      op_81: op_83: {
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
        NEXT();
      }
      op_84: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        alu::lazy_op<4, 8>(z, fl, get8(m), b(m.reg()));
        NEXT();
      }
      op_85: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        alu::lazy_op<4, 16>(z, fl, get16(m), w(m.reg()));
        NEXT();
      }
      op_86: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        uint8_t v = get8(m);
        put8(m, b(m.reg()));
        b(m.reg()) = v;
        NEXT();
      }
      op_87: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        uint16_t v = get16(m);
        put16(m, w(m.reg()));
        w(m.reg()) = v;
        NEXT();
      }
      op_88: { Operand m = decode(ip, csb, uint8_t(pfx)); put8(m, b(m.reg())); NEXT(); }
      op_89: {
        const uint8_t modrm = F8();
        if (modrm >= 0xC0) {
          w(modrm & 7) = w((modrm >> 3) & 7);
        } else {
          const Operand m = decode_mem(modrm, ip, csb, uint8_t(pfx));
          wr16(m.seg, m.off, w(m.reg()));
        }
        NEXT();
      }
      op_8A: { Operand m = decode(ip, csb, uint8_t(pfx)); b(m.reg()) = get8(m); NEXT(); }
      op_8B: {
        const uint8_t modrm = F8();
        if (modrm >= 0xC0) {
          w((modrm >> 3) & 7) = w(modrm & 7);
        } else {
          const Operand m = decode_mem(modrm, ip, csb, uint8_t(pfx));
          w(m.reg()) = rd16(m.seg, m.off);
        }
        NEXT();
      }
      op_8C: { Operand m = decode(ip, csb, uint8_t(pfx)); put16(m, sr_[m.reg() & 3]); NEXT(); }
      op_8D: { Operand m = decode(ip, csb, uint8_t(pfx)); w(m.reg()) = ea_off_; NEXT(); }
      op_8E: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        sr_[m.reg() & 3] = get16(m);
        if ((m.reg() & 3) == SS) raise_attention(kAttnShadow);
        CS_MOVED();  // MOV CS is allowed on the 8086
        NEXT();
      }
      op_8F: {
        // The value is popped before the address is used, so a destination
        // that names SP sees the incremented SP.
        uint16_t v = pop16();
        Operand m = decode(ip, csb, uint8_t(pfx));
        put16(m, v);
        NEXT();
      }

      op_90: NEXT();
      op_91: op_92: op_93: op_94: op_95: op_96: op_97: {
        uint16_t v = w(op & 7);
        w(op & 7) = w(AX);
        w(AX) = v;
        NEXT();
      }
      op_98: w(AX) = uint16_t(int16_t(int8_t(b(AL)))); NEXT();
      op_99: w(DX) = (w(AX) & 0x8000) ? 0xFFFF : 0; NEXT();
      op_9A: {
        uint16_t off = F16();
        uint16_t seg = F16();
        push16(sr_[CS]);
        push16(ip);
        sr_[CS] = seg;
        ip = off;
        CS_MOVED();
        PROBE();
        NEXT();
      }
      op_9B: NEXT();  // WAIT: the coprocessor is synchronous
      op_9C: MAT(); push16(fl); NEXT();
      op_9D: {
        uint16_t v = pop16();
        CALL(set_flags(v));
        NEXT();
      }
      op_9E: MAT(); fl = uint16_t((fl & 0xFF00) | (b(AH) & 0xD5) | 0x02); NEXT();
      op_9F: MAT(); b(AH) = uint8_t(fl); NEXT();

      op_A0: { uint16_t a = F16(); b(AL) = rd8(SEG(DS), a); NEXT(); }
      op_A1: { uint16_t a = F16(); w(AX) = rd16(SEG(DS), a); NEXT(); }
      op_A2: { uint16_t a = F16(); wr8(SEG(DS), a, b(AL)); NEXT(); }
      op_A3: { uint16_t a = F16(); wr16(SEG(DS), a, w(AX)); NEXT(); }
      // Single LODS and STOS inline; the rest, and every repeated form, out
      // of line.
      op_AA: op_AB: op_AC: op_AD:
        if (!(pfx >> 8)) {
          const uint16_t step = uint16_t((fl & flags::DF) ? -(1 + (op & 1)) : 1 + (op & 1));
          switch (op) {
            case 0xAA: wr8(sr_[ES], w(DI), b(AL)); w(DI) = uint16_t(w(DI) + step); break;
            case 0xAB: wr16(sr_[ES], w(DI), w(AX)); w(DI) = uint16_t(w(DI) + step); break;
            case 0xAC: b(AL) = rd8(SEG(DS), w(SI)); w(SI) = uint16_t(w(SI) + step); break;
            default: w(AX) = rd16(SEG(DS), w(SI)); w(SI) = uint16_t(w(SI) + step); break;
          }
          NEXT();
        }
        CALL(string_op(op));
        NEXT();
      op_A4: op_A5: op_A6: op_A7: op_AE: op_AF:
        CALL(string_op(op));
        NEXT();
      op_A8: alu::lazy_op<4, 8>(z, fl, b(AL), F8()); NEXT();
      op_A9: alu::lazy_op<4, 16>(z, fl, w(AX), F16()); NEXT();

      op_B0: op_B1: op_B2: op_B3: op_B4: op_B5: op_B6: op_B7:
        b(op & 7) = F8();
        NEXT();
      op_B8: op_B9: op_BA: op_BB: op_BC: op_BD: op_BE: op_BF:
        w(op & 7) = F16();
        NEXT();

      // C0/C1 and C8/C9 are the 8086's copies of C2/C3 and CA/CB.
      op_C0: op_C2: {
        uint16_t k = F16();
        ip = pop16();
        w(SP) = uint16_t(w(SP) + k);
        PROBE();
        NEXT();
      }
      op_C1: op_C3: ip = pop16(); PROBE(); NEXT();
      op_C4: op_C5: {
        Operand m = decode(ip, csb, uint8_t(pfx));
        w(m.reg()) = rd16(ea_seg_, ea_off_);
        sr_[op == 0xC4 ? ES : DS] = rd16(ea_seg_, uint16_t(ea_off_ + 2));
        NEXT();
      }
      op_C6: { Operand m = decode(ip, csb, uint8_t(pfx)); put8(m, F8()); NEXT(); }
      op_C7: { Operand m = decode(ip, csb, uint8_t(pfx)); put16(m, F16()); NEXT(); }
      op_C8: op_CA: {
        uint16_t k = F16();
        ip = pop16();
        sr_[CS] = pop16();
        w(SP) = uint16_t(w(SP) + k);
        CS_MOVED();
        PROBE();
        NEXT();
      }
      op_C9: op_CB:
        ip = pop16();
        sr_[CS] = pop16();
        CS_MOVED();
        PROBE();
        NEXT();
      op_CC: CALL(software_int(3)); NEXT();
      op_CD: {
        uint8_t v = F8();
        CALL(software_int(v));
        NEXT();
      }
      op_CE:
        MAT();
        if (fl & flags::OF) CALL(software_int(4));
        NEXT();
      op_CF: {
        ip = pop16();
        sr_[CS] = pop16();
        uint16_t v = pop16();
        CALL(set_flags(v));
        NEXT();
      }

      op_D1: {
        // SHL, ROL and ROR of a word register by one, the common forms,
        // before any decoding. The rotates change only CF and OF.
        const uint8_t modrm = csb.at(ip);
        if ((modrm & 0xF8) == 0xE0) {
          ip = uint16_t(ip + 1);
          const uint16_t v = w(modrm & 7);
          w(modrm & 7) = uint16_t(alu::lazy_op<0, 16>(z, fl, v, v));
          NEXT();
        }
        if ((modrm & 0xF0) == 0xC0) {
          ip = uint16_t(ip + 1);
          // Settled inline: a call here costs more than the rotate.
          fl = alu::materialize(fl, z);
          z.b = 0;
          const uint16_t v = w(modrm & 7);
          uint16_t r, cf;
          if (modrm & 8) {  // ROR
            cf = v & 1;
            r = uint16_t((v >> 1) | (cf << 15));
          } else {  // ROL
            cf = v >> 15;
            r = uint16_t((v << 1) | cf);
          }
          const uint16_t of = ((r ^ v) & 0x8000) ? flags::OF : 0;
          fl = uint16_t((fl & ~(flags::CF | flags::OF)) | cf | of);
          w(modrm & 7) = r;
          NEXT();
        }
        goto shift_any;
      }
      op_D0: op_D2: op_D3: shift_any: {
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
          NEXT();
        }
        unsigned count = (op & 2) ? b(CL) : 1;
        if (count == 0) NEXT();
        // Rotates keep SF, ZF, AF and PF; the shifts replace every
        // arithmetic flag, so a pending record can simply be dropped.
        if (m.reg() < 4) {
          MAT();
        } else {
          z.b = 0;  // kNone
        }
        if (op & 1) {
          put16(m, uint16_t(alu::shift<16>(fl, m.reg(), get16(m), count)));
        } else {
          put8(m, uint8_t(alu::shift<8>(fl, m.reg(), get8(m), count)));
        }
        NEXT();
      }
      op_D6: b(AL) = alu::cf_now(fl, z) ? 0xFF : 0x00; NEXT();
      op_D7: b(AL) = rd8(SEG(DS), uint16_t(w(BX) + b(AL))); NEXT();
      // The coprocessor sees only memory and its own state, so nothing of
      // the processor's needs handing over.
      op_D8: op_D9: op_DA: op_DB: op_DC: op_DD: op_DE: op_DF: {
        const Operand m = decode(ip, csb, uint8_t(pfx));
        if (coprocessor_)
          fpu_->execute(FpuInstruction{uint8_t(op), m.modrm, m.seg, m.off, sr_[CS], start});
        NEXT();
      }

      op_E0: op_E1: op_E2: {
        int8_t d = int8_t(F8());
        uint16_t cx = uint16_t(w(CX) - 1);
        w(CX) = cx;
        bool take = cx != 0;
        if (op == 0xE0) take = take && !alu::zf_now(fl, z);
        if (op == 0xE1) take = take && alu::zf_now(fl, z);
        if (take) {
          ip = uint16_t(ip + d);
          PROBE();
        }
        NEXT();
      }
      op_E3: {
        int8_t d = int8_t(F8());
        if (w(CX) == 0) ip = uint16_t(ip + d);
        NEXT();
      }
      op_E4: {
        uint8_t port = F8();
        CALL(b(AL) = port_in8(port));
        NEXT();
      }
      op_E5: {
        uint8_t port = F8();
        CALL(uint8_t lo = port_in8(port); w(AX) = uint16_t(lo | (port_in8(uint8_t(port + 1)) << 8)));
        NEXT();
      }
      op_E6: {
        uint8_t port = F8();
        CALL(port_out8(port, b(AL)));
        NEXT();
      }
      op_E7: {
        uint8_t port = F8();
        CALL(port_out8(port, b(AL)); port_out8(uint8_t(port + 1), b(AH)));
        NEXT();
      }
      op_E8: {
        uint16_t d = F16();
        push16(ip);
        ip = uint16_t(ip + d);
        PROBE();
        NEXT();
      }
      op_E9: {
        uint16_t d = F16();
        ip = uint16_t(ip + d);
        PROBE();
        NEXT();
      }
      op_EA: {
        uint16_t off = F16();
        sr_[CS] = F16();
        ip = off;
        CS_MOVED();
        NEXT();
      }
      op_EB: {
        int8_t d = int8_t(F8());
        ip = uint16_t(ip + d);
        PROBE();
        NEXT();
      }
      op_EC: CALL(b(AL) = port_in8(w(DX))); NEXT();
      op_ED:
        CALL(uint8_t lo = port_in8(w(DX)); w(AX) = uint16_t(lo | (port_in8(uint16_t(w(DX) + 1)) << 8)));
        NEXT();
      op_EE: CALL(port_out8(w(DX), b(AL))); NEXT();
      op_EF: CALL(port_out8(w(DX), b(AL)); port_out8(uint16_t(w(DX) + 1), b(AH))); NEXT();

      op_F4:
        halted_ = true;
        raise_attention(kAttnHalt);
        NEXT();
      op_F5: MAT(); fl ^= flags::CF; NEXT();
      op_F6: op_F7: {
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
        NEXT();
      }
      op_F8: MAT(); fl &= uint16_t(~flags::CF); NEXT();
      op_F9: MAT(); fl |= flags::CF; NEXT();
      op_FA:
        fl &= uint16_t(~flags::IF);
        CALL(update_attention());
        NEXT();
      op_FB:
        if (!(fl & flags::IF)) raise_attention(kAttnShadow);
        fl |= flags::IF;
        CALL(update_attention());
        NEXT();
      op_FC: fl &= uint16_t(~flags::DF); NEXT();
      op_FD: fl |= flags::DF; NEXT();
      op_FE: {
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
        NEXT();
      }
      op_FF: {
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
        NEXT();
      }
  }
[[maybe_unused]] recompiled:
  KVN_OUT();
  run_translated();
  KVN_IN();
  NEXT();
[[maybe_unused]] recompiled_checked:
  KVN_OUT();
  if (!run_translated()) {
    KVN_IN();
    goto begin;
  }
  KVN_IN();
  NEXT();
out:
  KVN_OUT();
  return StopReason::kBudget;
remode:
  KVN_OUT();
  return std::nullopt;
}
#pragma GCC diagnostic pop

#undef NEXT
#undef PROBE
#undef PROBE_TO
#undef STAT_INSN
#undef KVN_ALU_CASES
#undef CALL
#undef KVN_IN
#undef CS_MOVED
#undef KVN_OUT
#undef MAT
#undef SEG
#undef F16
#undef F8

// Translated code runs on its own count (and does the instructions it has
// no translation for through interpret_one). Returns whether any
// instruction ran.
bool Cpu::run_translated() {
  const uint64_t before = executed_;
  jit_->run();
  return executed_ != before;
}

// One instruction by the interpreter, in the middle of a run: the checks
// before it are the caller's, and a REP string instruction still gives way
// to the budget and attention as in run().
void Cpu::interpret_one() { loop<true, false>(); }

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

namespace {

// The coprocessor keeps the host unit set up for the guest while the loop
// runs, and gets it back on every way out.
class HostUnitKept {
 public:
  explicit HostUnitKept(Fpu& fpu) : fpu_(fpu) { fpu_.keep_host_unit(true); }
  ~HostUnitKept() { fpu_.keep_host_unit(false); }
  HostUnitKept(const HostUnitKept&) = delete;
  HostUnitKept& operator=(const HostUnitKept&) = delete;

 private:
  Fpu& fpu_;
};

}  // namespace

StopReason Cpu::run(uint64_t budget) {
  const HostUnitKept kept(*fpu_);
  // Saturating, so that a budget of "as much as it takes" works.
  const uint64_t kMax = std::numeric_limits<uint64_t>::max();
  end_ = budget > kMax - executed_ ? kMax : executed_ + budget;
  rep_break_mask_ = ~uint32_t(0);
  arm_limit();
  std::optional<StopReason> end;
  do {
    end = wraps(sr_[CS]) ? loop<false, true>() : loop<false, false>();
  } while (!end);
  const StopReason why = *end;
  if (why == StopReason::kBudget && (attention_.load(std::memory_order_relaxed) & kAttnStop)) {
    attention_.fetch_and(~uint32_t(kAttnStop), std::memory_order_relaxed);
    return StopReason::kRequested;
  }
  return why;
}

void Cpu::step() {
  const HostUnitKept kept(*fpu_);
  end_ = std::numeric_limits<uint64_t>::max();
  rep_break_mask_ = 0;
  if (wraps(sr_[CS])) {
    loop<true, true>();
  } else {
    loop<true, false>();
  }
  end_ = executed_;
}

}  // namespace kvn
