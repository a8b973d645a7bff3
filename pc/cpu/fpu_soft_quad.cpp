#include "pc/cpu/fpu_soft_quad.h"

#include <cmath>
#include <cstring>

namespace kvn::fpu_soft::quad_math {

using namespace core;

namespace {

constexpr int kFractionBits = 112;
const u128 kFractionMask = (u128(1) << kFractionBits) - 1;

u128 bits_of(quad v) {
  u128 b;
  static_assert(sizeof(quad) == sizeof(u128));
  std::memcpy(&b, &v, sizeof b);
  return b;
}

quad from_bits(u128 b) {
  quad v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

quad abs(quad v) { return v < 0 ? -v : v; }


// Finite x > 0 as m * 2^e with m in [1, 2).
quad split(quad x, int& e) {
  int extra = 0;
  if (((bits_of(x) >> kFractionBits) & 0x7FFF) == 0) {
    x *= power_of_two(128);
    extra = 128;
  }
  const u128 b = bits_of(x);
  e = int((b >> kFractionBits) & 0x7FFF) - kBias - extra;
  return from_bits((b & kFractionMask) | (u128(kBias) << kFractionBits));
}

// Sums a series until its terms no longer change the sum.
template <typename Next>
quad series(quad first, Next next) {
  quad sum = first, term = first;
  for (int k = 1; k < 400; ++k) {
    term = next(term, k);
    const quad before = sum;
    sum += term;
    if (sum == before) break;
  }
  return sum;
}

// x + r x^3/3 + r^2 x^5/5 + ..., until the terms no longer count: with
// r = x^2 atanh(x) (|x| <= 1/3), with r = -x^2 atan(x) (|x| <= 0.1).
quad odd_series(quad x, quad r) {
  quad power = x, sum = x;
  for (int k = 1; k < 400; ++k) {
    power *= r;
    const quad before = sum;
    sum += power / quad(2 * k + 1);
    if (sum == before) break;
  }
  return sum;
}

quad atanh_small(quad u) { return odd_series(u, u * u); }
quad atan_small(quad t) { return odd_series(t, -(t * t)); }

}  // namespace

quad to_quad(fpu_format::Extended e) {
  const Kind k = kind_of(e);
  u128 b = u128(e.sign() ? 1 : 0) << 127;
  if (k == Kind::kFinite) {
    uint16_t ignored = 0;
    const Unpacked u = unpack(e, ignored);
    const int32_t biased = u.exp + kBias;  // the two formats share the bias
    if (biased >= 1) {
      b |= (u128(biased) << kFractionBits) | ((u128(u.sig) << 49) & kFractionMask);
    } else {
      const int shift = u.exp + 16431;  // units of 2^-16494, the least denormal
      b |= shift >= 0 ? u128(u.sig) << shift : u128(u.sig) >> -shift;
    }
  } else if (k == Kind::kInfinity) {
    b |= u128(0x7FFF) << kFractionBits;
  }
  return from_bits(b);
}

fpu_format::Extended from_quad(quad v, int extra_exponent, uint16_t cw, uint16_t& sw) {
  const u128 b = bits_of(v);
  const bool sign = (b >> 127) != 0;
  const int32_t biased = int32_t((b >> kFractionBits) & 0x7FFF);
  u128 frac = b & kFractionMask;
  if (biased == 0x7FFF) {
    // Past binary128's range, which is the register format's: overflow.
    if (overflows_to_infinity(sign, rounding_of(cw), sw)) return infinity(sign);
    return make(sign, kMaxExponent - 1, ~uint64_t(0));
  }
  if (biased == 0 && frac == 0) return zero(sign);
  int32_t exp;
  if (biased == 0) {
    const int lead = normalize128(frac);
    exp = -16367 - lead;
  } else {
    frac = ((u128(1) << kFractionBits) | frac) << 15;
    exp = biased - kBias;
  }
  return round_pack(sign, exp + extra_exponent, frac, 64, rounding_of(cw), sw);
}

quad power_of_two(int e) { return from_bits(u128(uint32_t(kBias + e)) << kFractionBits); }

quad ln2() {
  static const quad value = 2 * atanh_small(quad(1) / 3);
  return value;
}

quad pi() {
  // 16 atan(1/5) - 4 atan(1/239), with the first term's argument reduced
  // by atan(t) = 2 atan(t / (1 + sqrt(1 + t^2))) to where the series is
  // quick.
  static const quad value = [] {
    const quad t = quad(1) / 5;
    const quad half = t / (1 + sqrt(1 + t * t));
    return 32 * atan_small(half) - 4 * atan_small(quad(1) / 239);
  }();
  return value;
}

quad sqrt(quad v) {
  if (v <= 0) return 0;
  // A double estimate (53 bits), two Newton steps to 113. The estimate is
  // taken on a scaled value so that the double's range does not matter.
  int e;
  quad m = split(v, e);
  if (e & 1) {
    m *= 2;
    --e;
  }
  quad y = quad(std::sqrt(double(m)));
  y = (y + m / y) / 2;
  y = (y + m / y) / 2;
  return y * power_of_two(e / 2);
}

quad expm1(quad t) {
  return series(t, [t](quad term, int k) { return term * t / quad(k + 1); });
}

quad log2(quad x) {
  // x = m * 2^e with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh((m-1)/(m+1)).
  int e;
  quad m = split(x, e);
  if (m >= sqrt(quad(2))) {
    m /= 2;
    ++e;
  }
  return quad(e) + 2 * atanh_small((m - 1) / (m + 1)) / ln2();
}

quad log2_1p(quad x) {
  if (abs(x) > quad(1) / 4) return log2(1 + x);
  return 2 * atanh_small(x / (2 + x)) / ln2();
}

quad atan(quad r) {
  // Three halvings bring r <= 1 below tan(pi/16) < 0.1.
  quad t = r;
  for (int i = 0; i < 3; ++i) t = t / (1 + sqrt(1 + t * t));
  return 8 * atan_small(t);
}

quad tan(quad t) {
  const quad t2 = t * t;
  const quad s = series(t, [t2](quad term, int k) { return -term * t2 / quad((2 * k) * (2 * k + 1)); });
  const quad c = series(quad(1), [t2](quad term, int k) {
    return -term * t2 / quad((2 * k - 1) * (2 * k));
  });
  return s / c;
}

}  // namespace kvn::fpu_soft::quad_math
