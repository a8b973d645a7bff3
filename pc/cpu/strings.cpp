// MOVS, CMPS, STOS, LODS and SCAS with their REP forms. A repeated
// instruction gives the run loop a chance between iterations: when the
// budget is spent or something needs attention it leaves IP on its first
// prefix, so that it resumes with CX, SI and DI where they stopped.
#include "pc/cpu/access.h"
#include "pc/cpu/alu.h"
#include "pc/cpu/cpu.h"

namespace kvn {

void Cpu::string_op(uint8_t op) {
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
