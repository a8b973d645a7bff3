// Arithmetic and its flags, computed eagerly but branch-free: a table gives
// SF, ZF and PF for a byte, bit tricks give CF, AF and OF.
#pragma once
#include <array>
#include <cstdint>

#include "pc/cpu/cpu.h"

namespace kvn::alu {

constexpr uint16_t kArith = flags::CF | flags::PF | flags::AF | flags::ZF | flags::SF | flags::OF;

constexpr std::array<uint8_t, 256> make_szp() {
  std::array<uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned ones = 0;
    for (unsigned b = 0; b < 8; ++b) ones += (v >> b) & 1;
    t[v] = uint8_t(((ones & 1) ? 0 : flags::PF) | (v == 0 ? flags::ZF : 0) | (v & 0x80));
  }
  return t;
}
inline constexpr std::array<uint8_t, 256> kSzp = make_szp();

KVN_CPU_HOT uint16_t szp8(uint32_t r) { return kSzp[r & 0xFF]; }
KVN_CPU_HOT uint16_t szp16(uint32_t r) {
  r &= 0xFFFF;
  return uint16_t((kSzp[r & 0xFF] & flags::PF) | (r == 0 ? flags::ZF : 0) | ((r >> 8) & 0x80));
}

// Width-dependent pieces: the sign bit and the flags of a result.
template <int BITS>
struct W;
template <>
struct W<8> {
  static constexpr uint32_t kMsb = 0x80, kMask = 0xFF;
  KVN_CPU_HOT static uint16_t szp(uint32_t r) { return szp8(r); }
};
template <>
struct W<16> {
  static constexpr uint32_t kMsb = 0x8000, kMask = 0xFFFF;
  KVN_CPU_HOT static uint16_t szp(uint32_t r) { return szp16(r); }
};

// The flags of r = a + b (+ carry) and r = a - b (- borrow), where r is the
// unmasked result, so that bit BITS is the carry or borrow out.
template <int BITS>
KVN_CPU_HOT uint16_t add_flags(uint16_t f, uint32_t a, uint32_t b, uint32_t r) {
  uint16_t of = uint16_t((((a ^ r) & (b ^ r)) & W<BITS>::kMsb) ? flags::OF : 0);
  return uint16_t((f & ~kArith) | ((r >> BITS) & 1) | W<BITS>::szp(r) | ((a ^ b ^ r) & 0x10) | of);
}
template <int BITS>
KVN_CPU_HOT uint16_t sub_flags(uint16_t f, uint32_t a, uint32_t b, uint32_t r) {
  uint16_t of = uint16_t((((a ^ b) & (a ^ r)) & W<BITS>::kMsb) ? flags::OF : 0);
  return uint16_t((f & ~kArith) | ((r >> BITS) & 1) | W<BITS>::szp(r) | ((a ^ b ^ r) & 0x10) | of);
}

template <int BITS>
KVN_CPU_HOT uint32_t add(uint16_t& f, uint32_t a, uint32_t b, uint32_t c) {
  uint32_t r = a + b + c;
  f = add_flags<BITS>(f, a, b, r);
  return r & W<BITS>::kMask;
}

template <int BITS>
KVN_CPU_HOT uint32_t sub(uint16_t& f, uint32_t a, uint32_t b, uint32_t c) {
  uint32_t r = a - b - c;
  f = sub_flags<BITS>(f, a, b, r);
  return r & W<BITS>::kMask;
}

template <int BITS>
KVN_CPU_HOT uint32_t logic(uint16_t& f, uint32_t r) {
  f = uint16_t((f & ~kArith) | W<BITS>::szp(r));
  return r & W<BITS>::kMask;
}

// The eight operations of the 00-3F block and of groups 80-83, in their
// encoding order: ADD OR ADC SBB AND SUB XOR CMP.
template <int OP, int BITS>
KVN_CPU_HOT uint32_t op(uint16_t& f, uint32_t a, uint32_t b) {
  if constexpr (OP == 0) return add<BITS>(f, a, b, 0);
  if constexpr (OP == 1) return logic<BITS>(f, a | b);
  if constexpr (OP == 2) return add<BITS>(f, a, b, f & flags::CF);
  if constexpr (OP == 3) return sub<BITS>(f, a, b, f & flags::CF);
  if constexpr (OP == 4) return logic<BITS>(f, a & b);
  if constexpr (OP == 5) return sub<BITS>(f, a, b, 0);
  if constexpr (OP == 6) return logic<BITS>(f, a ^ b);
  if constexpr (OP == 7) return sub<BITS>(f, a, b, 0);
}

template <int BITS>
KVN_CPU_HOT uint32_t op_dyn(int o, uint16_t& f, uint32_t a, uint32_t b) {
  switch (o & 7) {
    case 0: return op<0, BITS>(f, a, b);
    case 1: return op<1, BITS>(f, a, b);
    case 2: return op<2, BITS>(f, a, b);
    case 3: return op<3, BITS>(f, a, b);
    case 4: return op<4, BITS>(f, a, b);
    case 5: return op<5, BITS>(f, a, b);
    case 6: return op<6, BITS>(f, a, b);
    default: return op<7, BITS>(f, a, b);
  }
}

// INC and DEC leave CF alone.
template <int BITS>
KVN_CPU_HOT uint32_t inc(uint16_t& f, uint32_t a) {
  uint16_t cf = f & flags::CF;
  uint32_t r = add<BITS>(f, a, 1, 0);
  f = uint16_t((f & ~flags::CF) | cf);
  return r;
}
template <int BITS>
KVN_CPU_HOT uint32_t dec(uint16_t& f, uint32_t a) {
  uint16_t cf = f & flags::CF;
  uint32_t r = sub<BITS>(f, a, 1, 0);
  f = uint16_t((f & ~flags::CF) | cf);
  return r;
}

// Counts are not masked on the 8086, so the operation is applied one bit at
// a time; the count is first cut down to a value that ends in the same
// state (the rotates are periodic, the shifts settle once every bit is out).
template <int BITS>
KVN_CPU_HOT uint32_t shift(uint16_t& f, unsigned kind, uint32_t v, unsigned count) {
  using Wd = W<BITS>;
  constexpr uint32_t kMsb = Wd::kMsb, kMask = Wd::kMask;
  if (kind == 6) {  // the 8086's SETMO: all ones, flags as for OR
    return logic<BITS>(f, kMask);
  }
  if (count > BITS) [[unlikely]] {
    if (kind == 0 || kind == 1) {
      count = (count - 1) % BITS + 1;
    } else if (kind == 2 || kind == 3) {
      count = (count - 1) % (BITS + 1) + 1;
    } else {
      count = BITS + 1;
    }
  }
  uint32_t cf = f & flags::CF, prev = v;
  for (unsigned i = 0; i < count; ++i) {
    prev = v;
    switch (kind) {
      case 0: cf = (v & kMsb) ? 1 : 0; v = ((v << 1) | cf) & kMask; break;
      case 1: cf = v & 1; v = (v >> 1) | (cf ? kMsb : 0); break;
      case 2: { uint32_t c = (v & kMsb) ? 1 : 0; v = ((v << 1) | cf) & kMask; cf = c; break; }
      case 3: { uint32_t c = v & 1; v = (v >> 1) | (cf ? kMsb : 0); cf = c; break; }
      case 4: cf = (v & kMsb) ? 1 : 0; v = (v << 1) & kMask; break;
      case 5: cf = v & 1; v >>= 1; break;
      default: cf = v & 1; v = (v >> 1) | (v & kMsb); break;
    }
  }
  // For every kind, OF after one step is the change of the sign bit.
  uint16_t of = ((v ^ prev) & kMsb) ? flags::OF : 0;
  if (kind < 4) {
    f = uint16_t((f & ~(flags::CF | flags::OF)) | cf | of);
  } else {
    f = uint16_t((f & ~kArith) | cf | of | Wd::szp(v));
  }
  return v;
}



// Deferred flags for the run loop: most arithmetic results are never looked
// at by anything but the next one, so the loop records the operands and the
// unmasked result and works the flags out only when something reads them.
// Logic results are recorded as an addition of r and 0, which gives CF, OF
// and AF zero; INC and DEC carry the old CF in bit BITS of the result.
// A kind's bits 3-4 are the operand width (8 or 16), which is also where
// the carry sits in the result; bit 0 tells a subtraction. The kind rides in
// the top byte of b, which no flag formula looks at (b is at most 16 bits),
// so the record is three words and the loop keeps one register fewer.
enum : uint8_t { kNone = 0, kAdd8 = 8, kSub8 = 9, kAdd16 = 16, kSub16 = 17 };
struct Lazy {
  uint32_t a, b, r;
  KVN_CPU_HOT uint8_t kind() const { return uint8_t(b >> 24); }
};
KVN_CPU_HOT constexpr uint32_t tagged(uint32_t b, uint8_t kind) { return b | (uint32_t(kind) << 24); }

KVN_CPU_HOT uint16_t cf_now(uint16_t f, const Lazy& z) {
  uint16_t lazy = uint16_t((z.r >> (z.kind() & 0x18)) & 1);
  return z.kind() == kNone ? uint16_t(f & flags::CF) : lazy;
}
KVN_CPU_HOT bool zf_now(uint16_t f, const Lazy& z) {
  bool lazy = uint32_t(z.r << ((32 - (z.kind() & 0x18)) & 31)) == 0;
  return z.kind() == kNone ? bool(f & flags::ZF) : lazy;
}

KVN_CPU_HOT uint16_t materialize(uint16_t f, const Lazy& z) {
  switch (z.kind()) {
    case kAdd8: return add_flags<8>(f, z.a, z.b, z.r);
    case kAdd16: return add_flags<16>(f, z.a, z.b, z.r);
    case kSub8: return sub_flags<8>(f, z.a, z.b, z.r);
    case kSub16: return sub_flags<16>(f, z.a, z.b, z.r);
    default: return f;
  }
}

template <int OP, int BITS>
KVN_CPU_HOT uint32_t lazy_op(Lazy& z, uint16_t f, uint32_t a, uint32_t b) {
  constexpr uint8_t kA = BITS == 8 ? kAdd8 : kAdd16, kS = BITS == 8 ? kSub8 : kSub16;
  uint32_t r;
  if constexpr (OP == 0) {
    r = a + b;
    z = {a, tagged(b, kA), r};
  } else if constexpr (OP == 2) {
    r = a + b + cf_now(f, z);
    z = {a, tagged(b, kA), r};
  } else if constexpr (OP == 3) {
    r = a - b - cf_now(f, z);
    z = {a, tagged(b, kS), r};
  } else if constexpr (OP == 5 || OP == 7) {
    r = a - b;
    z = {a, tagged(b, kS), r};
  } else {
    r = OP == 1 ? (a | b) : OP == 4 ? (a & b) : (a ^ b);
    z = {r, tagged(0, kA), r};
  }
  return r & W<BITS>::kMask;
}

template <int BITS>
KVN_CPU_HOT uint32_t lazy_op_dyn(int o, Lazy& z, uint16_t f, uint32_t a, uint32_t b) {
  switch (o & 7) {
    case 0: return lazy_op<0, BITS>(z, f, a, b);
    case 1: return lazy_op<1, BITS>(z, f, a, b);
    case 2: return lazy_op<2, BITS>(z, f, a, b);
    case 3: return lazy_op<3, BITS>(z, f, a, b);
    case 4: return lazy_op<4, BITS>(z, f, a, b);
    case 5: return lazy_op<5, BITS>(z, f, a, b);
    case 6: return lazy_op<6, BITS>(z, f, a, b);
    default: return lazy_op<7, BITS>(z, f, a, b);
  }
}

template <int BITS>
KVN_CPU_HOT uint32_t lazy_inc(Lazy& z, uint16_t f, uint32_t a) {
  uint32_t cf = cf_now(f, z), r = (a + 1) & W<BITS>::kMask;
  z = {a, tagged(1, BITS == 8 ? kAdd8 : kAdd16), r | (cf << BITS)};
  return r;
}
template <int BITS>
KVN_CPU_HOT uint32_t lazy_dec(Lazy& z, uint16_t f, uint32_t a) {
  uint32_t cf = cf_now(f, z), r = (a - 1) & W<BITS>::kMask;
  z = {a, tagged(1, BITS == 8 ? kSub8 : kSub16), r | (cf << BITS)};
  return r;
}

}  // namespace kvn::alu
