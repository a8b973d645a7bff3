// MOVS, CMPS, STOS, LODS and SCAS with their REP forms. A repeated
// instruction gives the run loop a chance between iterations: when the
// budget is spent or something needs attention it leaves IP on its first
// prefix, so that it resumes with CX, SI and DI where they stopped.
#include <algorithm>
#include <cstring>
#include <utility>

#include "pc/cpu/access.h"
#include "pc/cpu/alu.h"
#include "pc/cpu/cpu.h"

namespace kvn {

namespace {

// The number of iterations a REPE (equal) or REPNE (!equal) compare runs
// for over `count` elements: up to and including the first that ends it.
template <class Pair>
uint32_t compare_run(uint32_t count, bool equal, Pair element_pair) {
  for (uint32_t i = 0; i < count; ++i) {
    const auto [x, y] = element_pair(i);
    if ((x == y) != equal) return i + 1;
  }
  return count;
}

// The first of `count` elements of `size` bytes at which s and d differ
// (count when none does), eight bytes at a time.
uint32_t first_difference(const uint8_t* s, const uint8_t* d, uint32_t count, uint32_t size) {
  const uint32_t bytes = count * size;
  uint32_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, s + i, 8);
    std::memcpy(&b, d + i, 8);
    if (a != b) return (i + uint32_t(__builtin_ctzll(a ^ b)) / 8) / size;
  }
  for (; i < bytes; ++i) {
    if (s[i] != d[i]) return i / size;
  }
  return count;
}

template <class T>
T element(const uint8_t* p, uint32_t i) {
  T v;
  std::memcpy(&v, p + i * sizeof(T), sizeof(T));
  return v;
}

}  // namespace

// The repeated string instructions (LODS apart) going up through memory
// that wraps neither within a segment nor at 1 MiB: as many iterations as
// the budget allows, on the array itself. Moves are block copies unless
// the destination starts inside the source, where each element must read
// what the ones before it wrote (the usual way to replicate a pattern);
// compares find the element that ends them. Returns false when the general
// path must do the work.
bool Cpu::string_block(uint8_t op) {
  const uint32_t size = (op & 1) ? 2 : 1;
  if (flags_ & flags::DF) return false;
  if (attention_.load(std::memory_order_relaxed) & rep_break_mask_) return false;
  // This iteration is already counted; `extra` more fit in the budget.
  const uint64_t extra = end_ - executed_;
  uint32_t count = w(CX);
  if (extra < count - 1) count = uint32_t(extra + 1);
  const uint32_t bytes = count * size;
  const bool uses_si = op <= 0xA7;  // MOVS, CMPS
  const uint16_t src_seg = default_seg(DS);
  if (uint32_t(w(DI)) + bytes > 0x10000 || (uses_si && uint32_t(w(SI)) + bytes > 0x10000)) return false;
  const uint32_t dst = (uint32_t(sr_[ES]) << 4) + w(DI), src = (uint32_t(src_seg) << 4) + w(SI);
  if (dst + bytes > Memory::kSize || (uses_si && src + bytes > Memory::kSize)) return false;
  uint8_t* d = ram_ + dst;
  const uint8_t* s = ram_ + src;
  uint32_t done = count;
  switch (op) {
    case 0xA4:
    case 0xA5:
      if (src < dst && dst < src + bytes) {
        // Each element is read whole before it is written.
        for (uint32_t i = 0; i < bytes; i += size) {
          uint8_t e[2];
          std::memcpy(e, s + i, size);
          std::memcpy(d + i, e, size);
        }
      } else {
        std::memmove(d, s, bytes);
      }
      break;
    case 0xAA: std::memset(d, b(AL), bytes); break;
    case 0xAB:
      if (b(AL) == b(AH)) {
        std::memset(d, b(AL), bytes);
      } else {
        const uint16_t v = w(AX);
        for (uint32_t i = 0; i < bytes; i += 2) std::memcpy(d + i, &v, 2);
      }
      break;
    default: {
      const bool equal = rep_ == 0xF3;
      // The flags are those of the last compare made.
      if (equal && (op == 0xA6 || op == 0xA7)) {
        // REPE CMPS: up to and including the first pair that differs.
        done = std::min(first_difference(s, d, count, size) + 1, count);
        if (op == 0xA6) {
          alu::sub<8>(flags_, s[done - 1], d[done - 1], 0);
        } else {
          alu::sub<16>(flags_, element<uint16_t>(s, done - 1), element<uint16_t>(d, done - 1), 0);
        }
      } else if (op == 0xA6) {
        done = compare_run(count, equal, [&](uint32_t i) { return std::pair{s[i], d[i]}; });
        alu::sub<8>(flags_, s[done - 1], d[done - 1], 0);
      } else if (op == 0xA7) {
        done = compare_run(count, equal, [&](uint32_t i) {
          return std::pair{element<uint16_t>(s, i), element<uint16_t>(d, i)};
        });
        alu::sub<16>(flags_, element<uint16_t>(s, done - 1), element<uint16_t>(d, done - 1), 0);
      } else if (op == 0xAE) {
        const uint8_t al = b(AL);
        if (!equal) {
          const void* hit = std::memchr(d, al, count);
          done = hit ? uint32_t(static_cast<const uint8_t*>(hit) - d) + 1 : count;
        } else {
          done = compare_run(count, equal, [&](uint32_t i) { return std::pair{al, d[i]}; });
        }
        alu::sub<8>(flags_, al, d[done - 1], 0);
      } else {
        const uint16_t ax = w(AX);
        done = compare_run(count, equal, [&](uint32_t i) {
          return std::pair{ax, element<uint16_t>(d, i)};
        });
        alu::sub<16>(flags_, ax, element<uint16_t>(d, done - 1), 0);
      }
      break;
    }
  }
  // A compare that found its element ends the instruction, even at the
  // last iteration the budget allowed.
  const bool ended = (op & 0xF6) == 0xA6 && bool(flags_ & flags::ZF) != (rep_ == 0xF3);
  if (uses_si) w(SI) = uint16_t(w(SI) + done * size);
  w(DI) = uint16_t(w(DI) + done * size);
  w(CX) = uint16_t(w(CX) - done);
  executed_ += done - 1;
  if (!ended && w(CX) != 0) ip_ = start_ip_;  // the budget ran out first: resume here
  return true;
}

void Cpu::string_op(uint8_t op) {
  if (rep_ && w(CX) != 0 && op != 0xAC && op != 0xAD && string_block(op)) return;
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
