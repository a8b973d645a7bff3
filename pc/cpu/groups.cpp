// The opcode groups that are too large or too rare for the main loop:
// shifts and rotates, group F6/F7 (TEST NOT NEG MUL IMUL DIV IDIV), group
// FE/FF (INC DEC CALL JMP PUSH and the host-call gate) and BCD adjustments.
#include "pc/cpu/access.h"
#include "pc/cpu/alu.h"
#include "pc/cpu/cpu.h"

namespace kvn {

// Runs the 8086's ModR/M opcode groups and its BCD adjustments on the guest's registers, memory
// and flags. The shift, F6/F7 and FE/FF methods call decode_modrm first: reg_ then selects the
// operation, and the rm accessors read and write the operand. Immediates are fetched after that,
// in instruction order. bcd_op has no operand byte and works on AL and AH alone. Flags come from
// the alu helpers or from replacing the kArith bits, and a division that faults goes to
// divide_error before any result register is written.
void Cpu::shift_group(uint8_t op) {
  decode_modrm();
  unsigned count = (op & 2) ? b(CL) : 1;
  if (count == 0) return;
  if (op & 1) {
    set_rm16(uint16_t(alu::shift<16>(flags_, reg_, rm16(), count)));
  } else {
    set_rm8(uint8_t(alu::shift<8>(flags_, reg_, rm8(), count)));
  }
}

// MUL and IMUL set CF and OF when the upper half is significant. The 8086
// divides magnitudes and fixes the signs afterwards, which is why a signed
// quotient of -80h (-8000h) faults, and why a REP prefix, which its
// microcode shares with the sign latch, negates the quotient of IDIV.
void Cpu::group_f6(uint8_t op) {
  decode_modrm();
  const bool word = op & 1;
  // The prefix reaches IMUL as well: 2 times 3 under REP gives FFFAh, not 0006h.
  const bool negate = rep_ != 0;
  if (!word) {
    uint8_t v = rm8();
    switch (reg_) {
      case 0: case 1: alu::logic<8>(flags_, v & fetch8()); return;
      case 2: set_rm8(uint8_t(~v)); return;
      case 3: set_rm8(uint8_t(alu::sub<8>(flags_, 0, v, 0))); return;
      case 4: {
        uint16_t r = uint16_t(b(AL) * v);
        w(AX) = r;
        uint16_t hi = (r >> 8) ? flags::CF | flags::OF : 0;
        flags_ = uint16_t((flags_ & ~alu::kArith) | alu::szp8(r >> 8) | hi);
        return;
      }
      case 5: {
        int16_t r = int16_t(int8_t(b(AL)) * int8_t(v));
        if (negate) r = int16_t(-r);
        w(AX) = uint16_t(r);
        // Tested after any negation: FF80h is just the sign extension of 80h and clears both
        // flags, while 0080h sets them.
        uint16_t hi = (r != int8_t(r)) ? flags::CF | flags::OF : 0;
        flags_ = uint16_t((flags_ & ~alu::kArith) | alu::szp8(uint16_t(r) >> 8) | hi);
        return;
      }
      case 6: {
        uint16_t n = w(AX);
        // The zero test must come first, since it keeps the host from dividing by zero. AX=01FFh
        // by 2 gives FFh remainder 1; 0200h would need 100h and faults.
        if (v == 0 || n / v > 0xFF) return divide_error();
        b(AL) = uint8_t(n / v);
        b(AH) = uint8_t(n % v);
        return;
      }
      default: {
        int32_t n = int16_t(w(AX)), d = int8_t(v);
        if (d == 0) return divide_error();
        int32_t q = n / d, r = n % d;
        // The range is symmetric, so the negation below cannot overflow. The remainder keeps the
        // dividend's sign: -7 by 2 gives -3 and -1.
        if (q > 0x7F || q < -0x7F) return divide_error();
        if (negate) q = -q;
        b(AL) = uint8_t(q);
        b(AH) = uint8_t(r);
        return;
      }
    }
  }
  uint16_t v = rm16();
  switch (reg_) {
    case 0: case 1: alu::logic<16>(flags_, v & fetch16()); return;
    case 2: set_rm16(uint16_t(~v)); return;
    case 3: set_rm16(uint16_t(alu::sub<16>(flags_, 0, v, 0))); return;
    case 4: {
      // Widened first, because FFFFh times FFFFh does not fit a signed int.
      uint32_t r = uint32_t(w(AX)) * v;
      w(AX) = uint16_t(r);
      w(DX) = uint16_t(r >> 16);
      uint16_t hi = (r >> 16) ? flags::CF | flags::OF : 0;
      flags_ = uint16_t((flags_ & ~alu::kArith) | alu::szp16(r >> 16) | hi);
      return;
    }
    case 5: {
      int32_t r = int32_t(int16_t(w(AX))) * int16_t(v);
      if (negate) r = -r;
      w(AX) = uint16_t(r);
      w(DX) = uint16_t(uint32_t(r) >> 16);
      uint16_t hi = (r != int16_t(r)) ? flags::CF | flags::OF : 0;
      flags_ = uint16_t((flags_ & ~alu::kArith) | alu::szp16(uint32_t(r) >> 16) | hi);
      return;
    }
    case 6: {
      uint32_t n = (uint32_t(w(DX)) << 16) | w(AX);
      if (v == 0 || n / v > 0xFFFF) return divide_error();
      w(AX) = uint16_t(n / v);
      w(DX) = uint16_t(n % v);
      return;
    }
    default: {
      // 64 bits wide, because -80000000h divided by -1 would overflow a 32-bit host division.
      int64_t n = int32_t((uint32_t(w(DX)) << 16) | w(AX)), d = int16_t(v);
      if (d == 0) return divide_error();
      int64_t q = n / d, r = n % d;
      if (q > 0x7FFF || q < -0x7FFF) return divide_error();
      if (negate) q = -q;
      w(AX) = uint16_t(q);
      w(DX) = uint16_t(r);
      return;
    }
  }
}

void Cpu::group_ff(uint8_t op) {
  decode_modrm();
  if (op == 0xFE) {
    if (reg_ == 0) return set_rm8(uint8_t(alu::inc<8>(flags_, rm8())));
    if (reg_ == 1) return set_rm8(uint8_t(alu::dec<8>(flags_, rm8())));
    if (modrm_ == 0xF8) {
      uint8_t n = fetch8();
      fpu_->settle_host_unit();
      hooks_->host_call(*this, n);
      return;
    }
  }
  switch (reg_) {
    case 0: set_rm16(uint16_t(alu::inc<16>(flags_, rm16()))); return;
    case 1: set_rm16(uint16_t(alu::dec<16>(flags_, rm16()))); return;
    case 2: {
      // Read before the push, which moves SP: CALL SP goes to the value SP had beforehand.
      uint16_t target = rm16();
      push16(ip_);
      ip_ = target;
      return;
    }
    case 3: {
      uint16_t off = rd16(ea_seg_, ea_off_);
      // The offset wraps within the segment: a pointer at FFFEh has its segment word at 0000h.
      uint16_t seg = rd16(ea_seg_, uint16_t(ea_off_ + 2));
      push16(sr_[CS]);
      push16(ip_);
      sr_[CS] = seg;
      ip_ = off;
      return;
    }
    case 4: ip_ = rm16(); return;
    case 5: {
      uint16_t off = rd16(ea_seg_, ea_off_);
      sr_[CS] = rd16(ea_seg_, uint16_t(ea_off_ + 2));
      ip_ = off;
      return;
    }
    default:
      if (mod_ == 3 && rm_ == SP) {
        // PUSH SP stores the already decremented value: with SP=0100h, 00FEh is written.
        w(SP) = uint16_t(w(SP) - 2);
        wr16(sr_[SS], w(SP), w(SP));
      } else {
        push16(rm16());
      }
      return;
  }
}

void Cpu::bcd_op(uint8_t op) {
  using namespace flags;
  // Both DAA/DAS tests use this entry value, not the partly adjusted one. AL=9Ah with AF and CF
  // clear becomes A0h, then 00h with CF set.
  const uint8_t al = b(AL);
  const bool af = flags_ & AF, cf = flags_ & CF;
  switch (op) {
    case 0x27: case 0x2F: {  // DAA, DAS
      const bool sub = op == 0x2F;
      uint16_t nf = 0;
      uint8_t r = al;
      if ((al & 0x0F) > 9 || af) {
        r = uint8_t(sub ? r - 6 : r + 6);
        nf |= AF;
      }
      // With AF set the 8086 compares against 9Fh rather than 99h.
      if (al > (af ? 0x9F : 0x99) || cf) {
        r = uint8_t(sub ? r - 0x60 : r + 0x60);
        nf |= CF;
      }
      b(AL) = r;
      flags_ = uint16_t((flags_ & ~alu::kArith) | nf | alu::szp8(r));
      return;
    }
    case 0x37: case 0x3F: {  // AAA, AAS
      const bool sub = op == 0x3F;
      uint16_t nf = 0;
      uint8_t r = al;
      if ((al & 0x0F) > 9 || af) {
        r = uint8_t(sub ? r - 6 : r + 6);
        // AH is stepped separately, so a carry out of AL+6 is lost: AL=FFh gives 05h and AH rises
        // by one only.
        b(AH) = uint8_t(sub ? b(AH) - 1 : b(AH) + 1);
        nf = AF | CF;
      }
      r &= 0x0F;
      b(AL) = r;
      flags_ = uint16_t((flags_ & ~alu::kArith) | nf | alu::szp8(r));
      return;
    }
    case 0xD4: {  // AAM
      uint8_t base = fetch8();
      if (base == 0) return divide_error();
      b(AH) = uint8_t(al / base);
      b(AL) = uint8_t(al % base);
      alu::logic<8>(flags_, b(AL));
      return;
    }
    default: {  // AAD
      uint8_t base = fetch8();
      // Must precede clearing AH. With base 10, AH=6 and AL=3 give 3Fh; larger sums keep their low
      // byte.
      b(AL) = uint8_t(al + b(AH) * base);
      b(AH) = 0;
      alu::logic<8>(flags_, b(AL));
      return;
    }
  }
}

}  // namespace kvn
