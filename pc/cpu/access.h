// The processor's hot helpers: instruction fetch, memory operands and the
// ModR/M decoder. Only the processor's own sources include this.
#pragma once
#include <cstring>

#include "pc/cpu/cpu.h"

namespace kvn {

KVN_CPU_HOT uint8_t Cpu::fetch8() {
  uint8_t v = ram_[((uint32_t(sr_[CS]) << 4) + ip_) & Memory::kMask];
  ++ip_;
  return v;
}

KVN_CPU_HOT uint16_t Cpu::fetch16() {
  uint16_t lo = fetch8();
  return uint16_t(lo | (fetch8() << 8));
}

KVN_CPU_HOT uint8_t Cpu::rd8(uint16_t seg, uint16_t off) const {
  return ram_[((uint32_t(seg) << 4) + off) & Memory::kMask];
}

// A word at offset FFFFh takes its high byte from offset 0 of the same
// segment; a word at the top of memory takes it from address 0.
// The common case is tested on the unmasked address: below the last byte
// of memory, no wrap of any kind.
KVN_CPU_HOT uint16_t Cpu::rd16(uint16_t seg, uint16_t off) const {
  const uint32_t a = (uint32_t(seg) << 4) + off;
  if (off != 0xFFFF && a < Memory::kMask) [[likely]] {
    uint16_t v;
    std::memcpy(&v, ram_ + a, 2);
    return v;
  }
  return uint16_t(ram_[a & Memory::kMask] | (rd8(seg, uint16_t(off + 1)) << 8));
}

KVN_CPU_HOT void Cpu::wr8(uint16_t seg, uint16_t off, uint8_t v) {
  ram_[((uint32_t(seg) << 4) + off) & Memory::kMask] = v;
}

KVN_CPU_HOT void Cpu::wr16(uint16_t seg, uint16_t off, uint16_t v) {
  const uint32_t a = (uint32_t(seg) << 4) + off;
  if (off != 0xFFFF && a < Memory::kMask) [[likely]] {
    std::memcpy(ram_ + a, &v, 2);
    return;
  }
  ram_[a & Memory::kMask] = uint8_t(v);
  wr8(seg, uint16_t(off + 1), uint8_t(v >> 8));
}

KVN_CPU_HOT uint16_t Cpu::default_seg(uint8_t seg) const {
  return sr_[seg_ovr_ != 0xFF ? seg_ovr_ : seg];
}

KVN_CPU_HOT void Cpu::decode_modrm() {
  modrm_ = fetch8();
  mod_ = modrm_ >> 6;
  reg_ = (modrm_ >> 3) & 7;
  rm_ = modrm_ & 7;
  if (mod_ == 3) return;
  uint16_t off;
  uint8_t seg = DS;
  switch (rm_) {
    case 0: off = uint16_t(w(BX) + w(SI)); break;
    case 1: off = uint16_t(w(BX) + w(DI)); break;
    case 2: off = uint16_t(w(BP) + w(SI)); seg = SS; break;
    case 3: off = uint16_t(w(BP) + w(DI)); seg = SS; break;
    case 4: off = w(SI); break;
    case 5: off = w(DI); break;
    case 6:
      if (mod_ == 0) {
        ea_off_ = fetch16();
        ea_seg_ = default_seg(DS);
        return;
      }
      off = w(BP);
      seg = SS;
      break;
    default: off = w(BX); break;
  }
  if (mod_ == 1) {
    off = uint16_t(off + int8_t(fetch8()));
  } else if (mod_ == 2) {
    off = uint16_t(off + fetch16());
  }
  ea_off_ = off;
  ea_seg_ = default_seg(seg);
}

KVN_CPU_HOT uint8_t Cpu::rm8() const {
  return mod_ == 3 ? r_.b[byte_index(rm_)] : rd8(ea_seg_, ea_off_);
}
KVN_CPU_HOT uint16_t Cpu::rm16() const { return mod_ == 3 ? r_.w[rm_] : rd16(ea_seg_, ea_off_); }
KVN_CPU_HOT void Cpu::set_rm8(uint8_t v) {
  if (mod_ == 3) {
    b(rm_) = v;
  } else {
    wr8(ea_seg_, ea_off_, v);
  }
}
KVN_CPU_HOT void Cpu::set_rm16(uint16_t v) {
  if (mod_ == 3) {
    w(rm_) = v;
  } else {
    wr16(ea_seg_, ea_off_, v);
  }
}

KVN_CPU_HOT void Cpu::push16(uint16_t v) {
  w(SP) = uint16_t(w(SP) - 2);
  wr16(sr_[SS], w(SP), v);
}
KVN_CPU_HOT uint16_t Cpu::pop16() {
  uint16_t v = rd16(sr_[SS], w(SP));
  w(SP) = uint16_t(w(SP) + 2);
  return v;
}

}  // namespace kvn

namespace kvn {

// The run loop's decoder: the same as decode_modrm() but on the loop's
// local IP, returning the operand instead of storing it. The address of a
// memory operand is still recorded for the forms that reuse the last one.
template <class C>
KVN_CPU_HOT Cpu::Operand Cpu::decode(uint16_t& ip, C csb, uint8_t ovr) {
  Operand m{csb.at(ip++), 0, 0};
  if (m.is_reg()) return m;
  return decode_mem(m.modrm, ip, csb, ovr);
}

// The memory forms of a ModR/M byte already fetched.
template <class C>
KVN_CPU_HOT Cpu::Operand Cpu::decode_mem(uint8_t modrm, uint16_t& ip, C csb, uint8_t ovr) {
  Operand m{modrm, 0, 0};
  const unsigned mod = m.modrm >> 6;
  uint16_t off;
  uint8_t seg = DS;
  switch (m.rm()) {
    case 0: off = uint16_t(w(BX) + w(SI)); break;
    case 1: off = uint16_t(w(BX) + w(DI)); break;
    case 2: off = uint16_t(w(BP) + w(SI)); seg = SS; break;
    case 3: off = uint16_t(w(BP) + w(DI)); seg = SS; break;
    case 4: off = w(SI); break;
    case 5: off = w(DI); break;
    case 6:
      if (mod == 0) {
        off = uint16_t(csb.at(ip) | (csb.at(uint16_t(ip + 1)) << 8));
        ip = uint16_t(ip + 2);
        goto done;
      }
      off = w(BP);
      seg = SS;
      break;
    default: off = w(BX); break;
  }
  if (mod == 1) {
    off = uint16_t(off + int8_t(csb.at(ip++)));
  } else if (mod == 2) {
    off = uint16_t(off + (csb.at(ip) | (csb.at(uint16_t(ip + 1)) << 8)));
    ip = uint16_t(ip + 2);
  }
done:
  m.off = off;
  m.seg = sr_[ovr != 0xFF ? ovr : seg];
  ea_off_ = m.off;
  ea_seg_ = m.seg;
  return m;
}

KVN_CPU_HOT uint8_t Cpu::get8(const Operand& m) const {
  return m.is_reg() ? r_.b[byte_index(m.rm())] : rd8(m.seg, m.off);
}
KVN_CPU_HOT uint16_t Cpu::get16(const Operand& m) const { return m.is_reg() ? r_.w[m.rm()] : rd16(m.seg, m.off); }
KVN_CPU_HOT void Cpu::put8(const Operand& m, uint8_t v) {
  if (m.is_reg()) {
    b(m.rm()) = v;
  } else {
    wr8(m.seg, m.off, v);
  }
}
KVN_CPU_HOT void Cpu::put16(const Operand& m, uint16_t v) {
  if (m.is_reg()) {
    w(m.rm()) = v;
  } else {
    wr16(m.seg, m.off, v);
  }
}

}  // namespace kvn
