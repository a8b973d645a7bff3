// The four operations and the square root.
#include "pc/cpu/fpu_soft.h"
#include <utility>

#include "pc/cpu/fpu_soft_core.h"

namespace kvn::fpu_soft {

using namespace core;
using namespace core::flag;

namespace {

// DE for every denormal operand of an operation that goes on to compute.
void note_denormals(Extended a, Extended b, uint16_t& sw) {
  if (is_denormal(a) || is_denormal(b)) sw |= kDE;
}

Extended exact_zero_sum(bool sa, bool sb, Rounding rc) {
  if (sa == sb) return zero(sa);
  return zero(rc == kDown);
}

// a + b for finite operands, b's sign already flipped for a subtraction.
Extended add_finite(Extended a, Extended b, bool sb, uint16_t cw, uint16_t& sw) {
  const Rounding rc = rounding_of(cw);
  const int bits = precision_of(cw);
  const bool sa = a.sign();
  const Kind ka = kind_of(a), kb = kind_of(b);
  note_denormals(a, b, sw);
  if (ka == Kind::kZero && kb == Kind::kZero) return exact_zero_sum(sa, sb, rc);
  if (kb == Kind::kZero || ka == Kind::kZero) {
    // The other operand alone, rounded to the precision in force.
    const Extended x = ka == Kind::kZero ? b : a;
    const bool sx = ka == Kind::kZero ? sb : sa;
    uint16_t ignored = 0;
    const Unpacked u = unpack(x, ignored);
    return round_pack(sx, u.exp, u128(u.sig) << 64, bits, rc, sw);
  }
  uint16_t ignored = 0;
  Unpacked x = unpack(a, ignored), y = unpack(b, ignored);
  x.sign = sa;
  y.sign = sb;
  if (y.exp > x.exp || (y.exp == x.exp && y.sig > x.sig)) std::swap(x, y);
  // One headroom bit above the significands for the carry of a sum.
  u128 mx = u128(x.sig) << 63;
  const u128 my = shift_right_sticky(u128(y.sig) << 63, x.exp - y.exp);
  if (x.sign == y.sign) {
    mx += my;
  } else {
    mx -= my;
    if (mx == 0) return exact_zero_sum(false, true, rc);
  }
  // The value is mx / 2^126 * 2^x.exp.
  const int lead = normalize128(mx);
  return round_pack(x.sign, x.exp + 1 - lead, mx, bits, rc, sw);
}

Extended add_signed(Extended a, Extended b, bool flip_b, uint16_t cw, uint16_t& sw) {
  const Kind ka = kind_of(a), kb = kind_of(b);
  if (ka == Kind::kNaN || kb == Kind::kNaN) return propagate(a, b, sw);
  const bool sb = b.sign() != flip_b;
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    note_denormals(a, b, sw);
    if (ka == Kind::kInfinity && kb == Kind::kInfinity && a.sign() != sb) {
      sw |= kIE;
      return indefinite();
    }
    return ka == Kind::kInfinity ? a : infinity(sb);
  }
  return add_finite(a, b, sb, cw, sw);
}

}  // namespace

Extended add(Extended a, Extended b, uint16_t cw, uint16_t& sw) {
  sw = 0;
  return add_signed(a, b, false, cw, sw);
}

Extended sub(Extended a, Extended b, uint16_t cw, uint16_t& sw) {
  sw = 0;
  return add_signed(a, b, true, cw, sw);
}

Extended mul(Extended a, Extended b, uint16_t cw, uint16_t& sw) {
  sw = 0;
  const Kind ka = kind_of(a), kb = kind_of(b);
  if (ka == Kind::kNaN || kb == Kind::kNaN) return propagate(a, b, sw);
  const bool sign = a.sign() != b.sign();
  note_denormals(a, b, sw);
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == Kind::kZero || kb == Kind::kZero) {
      sw |= kIE;
      return indefinite();
    }
    return infinity(sign);
  }
  if (ka == Kind::kZero || kb == Kind::kZero) return zero(sign);
  uint16_t ignored = 0;
  const Unpacked x = unpack(a, ignored), y = unpack(b, ignored);
  u128 p = u128(x.sig) * y.sig;  // p / 2^126 * 2^(x.exp + y.exp)
  const int lead = normalize128(p);
  return round_pack(sign, x.exp + y.exp + 1 - lead, p, precision_of(cw), rounding_of(cw), sw);
}

Extended div(Extended a, Extended b, uint16_t cw, uint16_t& sw) {
  sw = 0;
  const Kind ka = kind_of(a), kb = kind_of(b);
  if (ka == Kind::kNaN || kb == Kind::kNaN) return propagate(a, b, sw);
  const bool sign = a.sign() != b.sign();
  if (ka == Kind::kInfinity) {
    note_denormals(a, b, sw);
    if (kb == Kind::kInfinity) {
      sw |= kIE;
      return indefinite();
    }
    return infinity(sign);
  }
  if (kb == Kind::kInfinity) {
    note_denormals(a, b, sw);
    return zero(sign);
  }
  if (kb == Kind::kZero) {
    if (ka == Kind::kZero) {
      sw |= kIE;
      return indefinite();
    }
    sw |= kZE;
    return infinity(sign);
  }
  note_denormals(a, b, sw);
  if (ka == Kind::kZero) return zero(sign);
  uint16_t ignored = 0;
  const Unpacked x = unpack(a, ignored), y = unpack(b, ignored);
  // A quotient of 64 bits, then 64 more from the remainder, and the rest
  // as a sticky bit.
  int32_t exp = x.exp - y.exp;
  u128 n;
  if (x.sig < y.sig) {
    n = u128(x.sig) << 64;
    --exp;
  } else {
    n = u128(x.sig) << 63;
  }
  const uint64_t q1 = uint64_t(n / y.sig);
  const u128 r1 = n % y.sig;
  const u128 n2 = r1 << 64;
  const uint64_t q2 = uint64_t(n2 / y.sig);
  const bool sticky = (n2 % y.sig) != 0;
  const u128 q = (u128(q1) << 64) | q2 | (sticky ? 1 : 0);
  return round_pack(sign, exp, q, precision_of(cw), rounding_of(cw), sw);
}

namespace {

// floor(sqrt(n)) and n - root^2.
uint64_t isqrt(u128 n, u128& rem) {
  u128 root = 0;
  u128 bit = u128(1) << 126;
  while (bit > n) bit >>= 2;
  while (bit != 0) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  rem = n;
  return uint64_t(root);
}

}  // namespace

Extended sqrt(Extended a, uint16_t cw, uint16_t& sw) {
  sw = 0;
  const Kind k = kind_of(a);
  if (k == Kind::kNaN) return propagate(a, sw);
  if (k == Kind::kZero) return a;
  if (a.sign()) {
    sw |= kIE;
    return indefinite();
  }
  if (k == Kind::kInfinity) return a;
  const Unpacked x = unpack(a, sw);
  // Make the exponent even: the radicand is sig * 2^(exp - 63) with
  // sig / 2^63 in [1, 2), or twice that for an odd exponent.
  const bool odd = (x.exp & 1) != 0;
  const u128 n = u128(x.sig) << (odd ? 64 : 63);
  u128 rem;
  const uint64_t root = isqrt(n, rem);
  // The fraction beyond root is above one half exactly when rem > root,
  // and never exactly one half.
  u128 sig = u128(root) << 64;
  if (rem > root) sig |= u128(1) << 63 | 1;
  else if (rem != 0) sig |= 1;
  const int32_t half_exp = (x.exp - (odd ? 1 : 0)) / 2;
  return round_pack(false, half_exp, sig, precision_of(cw), rounding_of(cw), sw);
}

}  // namespace kvn::fpu_soft
