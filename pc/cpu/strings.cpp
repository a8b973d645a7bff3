// MOVS, CMPS, STOS, LODS and SCAS with their REP forms. A repeated
// instruction gives the run loop a chance between iterations: when the
// budget is spent or something needs attention it leaves IP on its first
// prefix, so that it resumes with CX, SI and DI where they stopped.
#include <cstring>

#include "pc/cpu/access.h"
#include "pc/cpu/alu.h"
#include "pc/cpu/cpu.h"

namespace kvn {

// REP MOVS and REP STOS going up through memory that wraps neither within
// a segment nor at 1 MiB: as many iterations as the budget allows, as plain
// loops over the array. The copy goes byte by byte upwards, as the chip's
// does, so overlapping moves replicate the way programs expect. Returns
// false when the general path must do the work.
bool Cpu::string_block(uint8_t op) {
  const uint32_t size = (op & 1) ? 2 : 1;
  if (flags_ & flags::DF) return false;
  if (attention_.load(std::memory_order_relaxed) & rep_break_mask_) return false;
  // This iteration is already counted; `extra` more fit in the budget.
  const uint64_t extra = end_ - executed_;
  uint32_t count = w(CX);
  if (extra < count - 1) count = uint32_t(extra + 1);
  const uint32_t bytes = count * size;
  const bool moves = op <= 0xA5;
  const uint16_t src_seg = default_seg(DS);
  if (uint32_t(w(DI)) + bytes > 0x10000 || (moves && uint32_t(w(SI)) + bytes > 0x10000)) return false;
  const uint32_t dst = (uint32_t(sr_[ES]) << 4) + w(DI), src = (uint32_t(src_seg) << 4) + w(SI);
  if (dst + bytes > Memory::kSize || (moves && src + bytes > Memory::kSize)) return false;
  if (moves) {
    for (uint32_t i = 0; i < bytes; ++i) ram_[dst + i] = ram_[src + i];
    w(SI) = uint16_t(w(SI) + bytes);
  } else if (size == 1) {
    std::memset(ram_ + dst, b(AL), bytes);
  } else {
    for (uint32_t i = 0; i < bytes; i += 2) {
      ram_[dst + i] = b(AL);
      ram_[dst + i + 1] = b(AH);
    }
  }
  w(DI) = uint16_t(w(DI) + bytes);
  w(CX) = uint16_t(w(CX) - count);
  executed_ += count - 1;
  if (w(CX) != 0) ip_ = start_ip_;  // the budget ran out first: resume here
  return true;
}

void Cpu::string_op(uint8_t op) {
  if (rep_ && w(CX) != 0 && (op == 0xA4 || op == 0xA5 || op == 0xAA || op == 0xAB) && string_block(op)) return;
  const bool word = op & 1;
  const uint16_t step = uint16_t((flags_ & flags::DF) ? (word ? -2 : -1) : (word ? 2 : 1));
  const uint16_t src = default_seg(DS);
  const bool compares = (op & 0xF6) == 0xA6;  // CMPS, SCAS

  if (rep_ && w(CX) == 0) return;
  for (;;) {
    switch (op) {
      case 0xA4: wr8(sr_[ES], w(DI), rd8(src, w(SI))); break;
      case 0xA5: wr16(sr_[ES], w(DI), rd16(src, w(SI))); break;
      case 0xA6: alu::sub<8>(flags_, rd8(src, w(SI)), rd8(sr_[ES], w(DI)), 0); break;
      case 0xA7: alu::sub<16>(flags_, rd16(src, w(SI)), rd16(sr_[ES], w(DI)), 0); break;
      case 0xAA: wr8(sr_[ES], w(DI), b(AL)); break;
      case 0xAB: wr16(sr_[ES], w(DI), w(AX)); break;
      case 0xAC: b(AL) = rd8(src, w(SI)); break;
      case 0xAD: w(AX) = rd16(src, w(SI)); break;
      case 0xAE: alu::sub<8>(flags_, b(AL), rd8(sr_[ES], w(DI)), 0); break;
      default: alu::sub<16>(flags_, w(AX), rd16(sr_[ES], w(DI)), 0); break;
    }
    // Which of SI and DI move: MOVS and CMPS both, STOS and SCAS DI, LODS SI.
    if (op <= 0xA7 || op == 0xAC || op == 0xAD) w(SI) = uint16_t(w(SI) + step);
    if (op != 0xAC && op != 0xAD) w(DI) = uint16_t(w(DI) + step);
    if (!rep_) return;
    w(CX) = uint16_t(w(CX) - 1);
    if (w(CX) == 0) return;
    if (compares && bool(flags_ & flags::ZF) != (rep_ == 0xF3)) return;
    if (executed_ >= end_ || (attention_.load(std::memory_order_relaxed) & rep_break_mask_)) {
      ip_ = start_ip_;
      return;
    }
    ++executed_;
  }
}

}  // namespace kvn
