// Rounding to an integer, scaling, remainders, FXTRACT, compares, the
// stores into the memory formats and the constants.
#include "pc/cpu/fpu_soft.h"
#include "pc/cpu/fpu_soft_core.h"

namespace kvn::fpu_soft {

using namespace core;
using namespace core::flag;

namespace {

// |x| rounded to an integer under the rounding control; `too_big` when it
// needs more than 64 bits.
struct Integral {
  uint64_t magnitude;
  bool too_big;
};

// The value is sig / 2^fraction_bits. What lies below the integer is reduced to half, the first
// fraction bit, and rest, anything after it. For 2.5, exp is 1 and sig >> 62 gives ip 2 with only
// half set: nearest keeps the even 2, while 3.5 goes from 3 to 4.
Integral integral(const Unpacked& x, Rounding rc, uint16_t& sw) {
  if (x.exp > 63) return {0, true};
  const int fraction_bits = 63 - x.exp;
  uint64_t ip;
  bool half, rest;
  // Below one half only rest is set. Fraction widths of 64 and 0 have branches of their own
  // because a 64-bit shift by 64 is undefined.
  if (fraction_bits > 64) {
    ip = 0;
    half = false;
    rest = true;
  } else if (fraction_bits == 64) {
    ip = 0;
    half = true;
    rest = (x.sig << 1) != 0;
  } else if (fraction_bits == 0) {
    ip = x.sig;
    half = rest = false;
  } else {
    ip = x.sig >> fraction_bits;
    const uint64_t frac = x.sig << (64 - fraction_bits);
    half = (frac >> 63) != 0;
    rest = (frac << 1) != 0;
  }
  const bool inexact = half || rest;
  bool up = false;
  switch (rc) {
    case kNearest: up = half && (rest || (ip & 1)); break;
    case kDown: up = x.sign && inexact; break;
    case kUp: up = !x.sign && inexact; break;
    default: break;
  }
  if (inexact) sw |= kPE;
  // ip cannot wrap: a fraction means exp is at most 62, so ip is below 2^63.
  if (up) {
    sw |= kC1;
    ++ip;
  }
  return {ip, false};
}

// A zero magnitude keeps its sign, so -0.25 rounded to nearest gives -0. For 5, lead is 61 and the
// exponent kBias + 2.
Extended from_magnitude(bool sign, uint64_t m) {
  if (m == 0) return zero(sign);
  const int lead = std::countl_zero(m);
  return make(sign, uint16_t(kBias + 63 - lead), m << lead);
}

Extended from_int(int64_t v) {
  if (v == 0) return zero(false);
  return from_magnitude(v < 0, v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v));
}

// An exact finite value r * 2^(exp - 63), r a non-zero integer below 2^64.
Extended exact(bool sign, int32_t exp, uint64_t r, uint16_t& sw) {
  u128 s = u128(r);
  const int lead = normalize128(s);
  // For prem, x and y are both multiples of the smallest denormal and so is the remainder. Nothing
  // is rounded, and the quotient bit already in C1 stays as it is.
  return round_pack(sign, exp + 64 - lead, s, 64, kNearest, sw);
}

}  // namespace

Extended rndint(Extended a, uint16_t cw, uint16_t& sw) {
  sw = 0;
  const Kind k = kind_of(a);
  if (k == Kind::kNaN) return propagate(a, sw);
  if (k != Kind::kFinite) return a;
  const Unpacked x = unpack(a, sw);
  // From 2^63 upward the lowest significand bit weighs at least one, so the value is already an
  // integer.
  if (x.exp >= 63) return a;
  return from_magnitude(x.sign, integral(x, rounding_of(cw), sw).magnitude);
}

Extended scale(Extended x, Extended s, uint16_t cw, uint16_t& sw) {
  sw = 0;
  const Kind kx = kind_of(x), ks = kind_of(s);
  if (kx == Kind::kNaN || ks == Kind::kNaN) return propagate(x, s, sw);
  if (is_denormal(x) || is_denormal(s)) sw |= kDE;
  if (ks == Kind::kInfinity) {
    if (!s.sign()) {
      if (kx == Kind::kZero) {
        sw |= kIE;
        return indefinite();
      }
      return infinity(x.sign());
    }
    if (kx == Kind::kInfinity) {
      sw |= kIE;
      return indefinite();
    }
    return zero(x.sign());
  }
  if (kx != Kind::kFinite) return x;
  int32_t n = 0;
  if (ks == Kind::kFinite) {
    uint16_t ignored = 0;
    // The clamp to 2^21 also keeps u.exp + n well inside int32_t. PE from the chopping goes to
    // ignored: a scale of -1.5 counts as -1 without marking the result inexact.
    const Unpacked u = unpack(s, ignored);
    // Beyond 2^20 every result has overflowed or underflowed anyway.
    const uint64_t m = u.exp > 20 ? (1u << 21) : integral(u, kChop, ignored).magnitude;
    n = u.sign ? -int32_t(m) : int32_t(m);
  }
  uint16_t ignored = 0;
  const Unpacked u = unpack(x, ignored);
  // Keeps 64 bits whatever precision cw asks for, so bits can be lost only when the result turns
  // denormal.
  return round_pack(u.sign, u.exp + n, u128(u.sig) << 64, 64, rounding_of(cw), sw);
}

Extended prem(Extended x, Extended y, uint16_t /*cw*/, uint16_t& sw) {
  sw = 0;
  const Kind kx = kind_of(x), ky = kind_of(y);
  if (kx == Kind::kNaN || ky == Kind::kNaN) return propagate(x, y, sw);
  if (kx == Kind::kInfinity || ky == Kind::kZero) {
    sw |= kIE;
    return indefinite();
  }
  if (is_denormal(x) || is_denormal(y)) sw |= kDE;
  if (ky == Kind::kInfinity || kx == Kind::kZero) return canonical(x);
  uint16_t ignored = 0;
  const Unpacked ux = unpack(x, ignored), uy = unpack(y, ignored);
  int32_t d = ux.exp - uy.exp;
  // |x| is below |y|: the quotient is 0 and its condition bits stay clear.
  if (d < 0) return canonical(x);
  // At most 63 quotient bits a step; a larger difference leaves a partial
  // remainder (C2) for the next FPREM.
  int32_t rest = 0;
  // The step works on 32 + d % 32 bits, 32 to 63, so n stays below 2^127. For d = 100 that is 36
  // bits with rest = 64; the remainder's exponent is then at most 64 above y's, so repeated steps
  // come to an end.
  if (d >= 64) {
    rest = d - (32 + d % 32);
    d -= rest;
  }
  const u128 n = u128(ux.sig) << d;
  const u128 q = n / uy.sig;
  const uint64_t r = uint64_t(n % uy.sig);
  // 17 by 3 gives q = 5: C0 for the 4, C1 for the 1, remainder 2. A partial step has no final
  // quotient to report.
  if (rest == 0) {
    if (q & 4) sw |= kC0;
    if (q & 2) sw |= kC3;
    if (q & 1) sw |= kC1;
  } else {
    sw |= kC2;
  }
  if (r == 0) return zero(x.sign());
  return exact(x.sign(), uy.exp + rest, r, sw);
}

void xtract(Extended x, Extended& exponent, Extended& significand, uint16_t /*cw*/,
            uint16_t& sw) {
  sw = 0;
  switch (kind_of(x)) {
    case Kind::kNaN: exponent = significand = propagate(x, sw); return;
    case Kind::kZero:
      sw |= kZE;
      exponent = infinity(true);
      significand = x;
      return;
    case Kind::kInfinity:
      exponent = infinity(false);
      significand = x;
      return;
    case Kind::kFinite: break;
  }
  // Passing sw lets a denormal report DE, and normalising gives its true exponent. 12 = 1.5 * 2^3
  // splits into 3 and 1.5.
  const Unpacked u = unpack(x, sw);
  exponent = from_int(u.exp);
  significand = make(u.sign, kBias, u.sig);
}

uint16_t compare(Extended a, Extended b, uint16_t /*cw*/) {
  uint16_t sw = 0;
  const Kind ka = kind_of(a), kb = kind_of(b);
  if (ka == Kind::kNaN || kb == Kind::kNaN) return kIE | kC3 | kC2 | kC0;
  if (is_denormal(a) || is_denormal(b)) sw |= kDE;
  if (ka == Kind::kZero && kb == Kind::kZero) return sw | kC3;
  // Order by sign, then by magnitude (infinities above everything).
  auto magnitude_less = [](Extended p, Extended q) {
    const Kind kp = kind_of(p), kq = kind_of(q);
    if (kp == kq && kp != Kind::kFinite) return false;
    if (kp == Kind::kZero || kq == Kind::kInfinity) return true;
    if (kq == Kind::kZero || kp == Kind::kInfinity) return false;
    uint16_t ignored = 0;
    const Unpacked up = unpack(p, ignored), uq = unpack(q, ignored);
    return up.exp < uq.exp || (up.exp == uq.exp && up.sig < uq.sig);
  };
  // A zero of either sign counts as non-negative, so -0 still ranks above -5 and below 5.
  const bool na = a.sign() && ka != Kind::kZero, nb = b.sign() && kb != Kind::kZero;
  bool less, greater;
  if (na != nb) {
    less = na;
    greater = nb;
  } else {
    // Between two negatives the larger magnitude is the lesser: for -3 against -2 the swapped test
    // is 2 < 3, so less is true.
    less = na ? magnitude_less(b, a) : magnitude_less(a, b);
    greater = na ? magnitude_less(a, b) : magnitude_less(b, a);
  }
  if (less) return sw | kC0;
  if (greater) return sw;
  return sw | kC3;
}

namespace {

// The stores to the short and long real formats.
uint64_t to_binary(Extended a, int fraction_bits, Format format, uint16_t cw, uint16_t& sw) {
  sw = 0;
  const int exponent_bits = std::bit_width(uint32_t(format.max_exponent));
  const uint64_t sign = uint64_t(a.sign() ? 1 : 0) << (fraction_bits + exponent_bits);
  const int exponent_shift = fraction_bits;
  const uint64_t all_ones = uint64_t(format.max_exponent) << exponent_shift;
  const uint64_t fraction_mask = (uint64_t(1) << fraction_bits) - 1;
  switch (kind_of(a)) {
    case Kind::kNaN: {
      const Extended q = propagate(a, sw);
      // Quieting set bit 62, which lands in the top fraction bit, so the fraction cannot become
      // zero and read as infinity. The mask removes the integer bit.
      return sign | all_ones | ((q.significand >> (63 - fraction_bits)) & fraction_mask);
    }
    case Kind::kInfinity: return sign | all_ones;
    case Kind::kZero: return sign;
    case Kind::kFinite: break;
  }
  uint16_t ignored = 0;  // stores do not report denormal sources
  const Unpacked u = unpack(a, ignored);
  const Rounding rc = rounding_of(cw);
  // One bit more than the fraction field, for the leading one. The format sets the width here, not
  // cw's precision control.
  const Rounded r =
      round_to(u.sign, u.exp, u128(u.sig) << 64, fraction_bits + 1, format, rc, sw);
  if (r.overflow) {
    if (overflows_to_infinity(u.sign, rc, sw)) return sign | all_ones;
    // One step below the all-ones exponent with a full fraction: 0x7F7FFFFF for a positive single.
    return sign | (all_ones - (uint64_t(1) << exponent_shift)) | fraction_mask;
  }
  // The mask drops the leading bit, which the formats leave implicit. 1.0 as a single has biased
  // 127 and fraction 0, giving 0x3F800000.
  const uint64_t kept = uint64_t(r.sig >> (127 - fraction_bits));
  return sign | (uint64_t(r.biased) << exponent_shift) | (kept & fraction_mask);
}

template <typename Int>
Int to_integer(Extended a, uint16_t cw, uint16_t& sw) {
  sw = 0;
  constexpr uint64_t kLimit = uint64_t(1) << (sizeof(Int) * 8 - 1);
  const Int indefinite_integer = Int(kLimit);
  const Kind k = kind_of(a);
  if (k == Kind::kNaN || k == Kind::kInfinity) {
    sw |= kIE;
    return indefinite_integer;
  }
  if (k == Kind::kZero) return 0;
  uint16_t flags = 0;
  const Unpacked u = unpack(a, flags);
  flags = 0;  // stores do not report denormal sources
  const Integral i = integral(u, rounding_of(cw), flags);
  // The range is judged after rounding, and the negative side reaches one further. For int16_t,
  // 32767.5 to nearest becomes 32768 and is invalid, but chopped it stores 32767; -32768 fits.
  if (i.too_big || i.magnitude > (u.sign ? kLimit : kLimit - 1)) {
    // The local flags are discarded, so PE and C1 from the rounding do not accompany the
    // indefinite.
    sw = kIE;
    return indefinite_integer;
  }
  sw = flags;
  return u.sign ? Int(uint64_t(0) - i.magnitude) : Int(i.magnitude);
}

}  // namespace

uint32_t to_single(Extended a, uint16_t cw, uint16_t& sw) {
  return uint32_t(to_binary(a, 23, Format{127, 0xFF}, cw, sw));
}

uint64_t to_double(Extended a, uint16_t cw, uint16_t& sw) {
  return to_binary(a, 52, Format{1023, 0x7FF}, cw, sw);
}

int16_t to_int16(Extended a, uint16_t cw, uint16_t& sw) { return to_integer<int16_t>(a, cw, sw); }
int32_t to_int32(Extended a, uint16_t cw, uint16_t& sw) { return to_integer<int32_t>(a, cw, sw); }
int64_t to_int64(Extended a, uint16_t cw, uint16_t& sw) { return to_integer<int64_t>(a, cw, sw); }

// An entry stands for significand / 2^63 * 2^(exponent - 16383): log10(2) is about 1.2041 * 2^-2 =
// 0.30103.
void constants(Extended out[7]) {
  out[0] = make(false, 0x3FFF, 0x8000000000000000ull);  // 1
  out[1] = make(false, 0x4000, 0xD49A784BCD1B8AFEull);  // log2(10)
  out[2] = make(false, 0x3FFF, 0xB8AA3B295C17F0BCull);  // log2(e)
  out[3] = make(false, 0x4000, 0xC90FDAA22168C235ull);  // pi
  out[4] = make(false, 0x3FFD, 0x9A209A84FBCFF799ull);  // log10(2)
  out[5] = make(false, 0x3FFE, 0xB17217F7D1CF79ACull);  // ln(2)
  out[6] = zero(false);
}

}  // namespace kvn::fpu_soft
