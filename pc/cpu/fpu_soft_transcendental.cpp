// F2XM1, FYL2X, FYL2XP1, FPATAN and FPTAN: special operands as the unit
// treats them, everything else in binary128 and rounded once.
#include "pc/cpu/fpu_soft.h"
#include "pc/cpu/fpu_soft_core.h"
#include "pc/cpu/fpu_soft_quad.h"

namespace kvn::fpu_soft {

using namespace core;
using namespace core::flag;
using quad_math::quad;

namespace {

Extended invalid(uint16_t& sw) {
  sw |= kIE;
  return indefinite();
}

void note_denormals(Extended a, Extended b, uint16_t& sw) {
  if (is_denormal(a) || is_denormal(b)) sw |= kDE;
}

// The result of a computation that is never exact (a transcendental of a
// finite non-zero operand): rounded, and inexact even where binary128
// happened to hit a value with few bits.
// A result in the denormal range (or lost below it) is an underflow.
Extended inexact(quad v, int extra_exponent, uint16_t cw, uint16_t& sw) {
  const Extended r = quad_math::from_quad(v, extra_exponent, cw, sw);
  sw |= kPE;
  if (r.exponent() == 0) sw |= kUE;
  return r;
}
Extended inexact(quad v, uint16_t cw, uint16_t& sw) { return inexact(v, 0, cw, sw); }

// y * f with y a register value: the product is formed on y's significand
// alone and the exponent added in the rounding, so that neither a tiny
// nor a huge y costs binary128 range or precision.
Extended times(Extended y, quad f, int f_exponent, uint16_t cw, uint16_t& sw) {
  uint16_t ignored = 0;
  const Unpacked u = unpack(y, ignored);
  const Extended ym = make(u.sign, kBias, u.sig);
  const quad product = quad_math::to_quad(ym) * f;
  return inexact(product, u.exp + f_exponent, cw, sw);
}

// The next value towards zero of a finite non-zero value.
Extended toward_zero(Extended r) {
  if (r.exponent() > 1 && r.significand == (1ull << 63)) {
    return make(r.sign(), uint16_t(r.exponent() - 1), ~uint64_t(0));
  }
  --r.significand;
  if (r.exponent() == 1 && (r.significand >> 63) == 0) r.sign_exponent &= 0x8000;
  return r;
}

// atan(y / x) for y / x below 2^-70: the quotient itself, which atan falls
// short of by less than a unit. The quotient is formed in the register
// format so that a result in the denormal range rounds as the unit's.
Extended tiny_angle(Extended y, Extended x, uint16_t cw, uint16_t& sw) {
  uint16_t flags = 0;
  const Extended ax = make(false, x.exponent(), x.significand);
  Extended r = div(y, ax, uint16_t(cw | 0x0300), flags);
  sw |= uint16_t((flags & (kOE | kC1)) | kPE);
  if ((flags & kPE) == 0 && kind_of(r) == Kind::kFinite) {
    // Exact quotient: the true angle lies just inside it.
    const Rounding rc = rounding_of(cw);
    const bool away = rc == kNearest || (rc == kUp && !r.sign()) || (rc == kDown && r.sign());
    if (away) sw |= kC1;
    else r = toward_zero(r);
  }
  if (r.exponent() == 0) sw |= kUE;
  return r;
}

}  // namespace

Extended f2xm1(Extended a, uint16_t cw, uint16_t& sw) {
  sw = 0;
  switch (kind_of(a)) {
    case Kind::kNaN: return propagate(a, sw);
    case Kind::kZero: return a;
    case Kind::kInfinity: return a.sign() ? make(true, kBias, 1ull << 63) : a;
    case Kind::kFinite: break;
  }
  if (is_denormal(a)) sw |= kDE;
  const quad x = quad_math::to_quad(a);
  return inexact(quad_math::expm1(x * quad_math::ln2()), cw, sw);
}

Extended yl2x(Extended y, Extended x, uint16_t cw, uint16_t& sw) {
  sw = 0;
  const Kind ky = kind_of(y), kx = kind_of(x);
  if (ky == Kind::kNaN || kx == Kind::kNaN) return propagate(y, x, sw);
  if (x.sign() && kx != Kind::kZero) return invalid(sw);
  if (kx == Kind::kZero) {
    if (ky == Kind::kZero) return invalid(sw);
    if (ky == Kind::kFinite) sw |= kZE;
    return infinity(!y.sign());
  }
  const quad qx = quad_math::to_quad(x);
  if (kx == Kind::kInfinity) {
    if (ky == Kind::kZero) return invalid(sw);
    note_denormals(y, x, sw);
    return infinity(y.sign());
  }
  if (ky == Kind::kInfinity) {
    if (qx == 1) return invalid(sw);
    note_denormals(y, x, sw);
    return infinity(y.sign() != (qx < 1));
  }
  note_denormals(y, x, sw);
  if (ky == Kind::kZero || qx == 1) return zero(y.sign() != (qx < 1));
  // Inexact even where the product happens to be exact, as the unit has it.
  return times(y, quad_math::log2(qx), 0, cw, sw);
}

Extended yl2xp1(Extended y, Extended x, uint16_t cw, uint16_t& sw) {
  sw = 0;
  const Kind ky = kind_of(y), kx = kind_of(x);
  if (ky == Kind::kNaN || kx == Kind::kNaN) return propagate(y, x, sw);
  const quad qx = quad_math::to_quad(x);
  if (qx < -1) return invalid(sw);
  if (qx == -1) {
    if (ky == Kind::kZero) return invalid(sw);
    if (ky == Kind::kFinite) sw |= kZE;
    return infinity(!y.sign());
  }
  if (kx == Kind::kInfinity) {
    if (ky == Kind::kZero) return invalid(sw);
    note_denormals(y, x, sw);
    return infinity(y.sign());
  }
  note_denormals(y, x, sw);
  if (kx == Kind::kZero) {
    if (ky == Kind::kInfinity) return invalid(sw);
    return zero(y.sign() != x.sign());
  }
  if (ky == Kind::kInfinity) return infinity(y.sign() != x.sign());
  if (ky == Kind::kZero) return zero(y.sign() != x.sign());
  uint16_t ignored = 0;
  const Unpacked ux = unpack(x, ignored);
  if (ux.exp < -80) {
    // log2(1 + x) = x / ln 2 to far below the last bit; kept scaled, since
    // x may lie where binary128 has few bits.
    const quad xm = quad_math::to_quad(make(ux.sign, kBias, ux.sig));
    return times(y, xm / quad_math::ln2(), ux.exp, cw, sw);
  }
  return times(y, quad_math::log2_1p(qx), 0, cw, sw);
}

Extended patan(Extended y, Extended x, uint16_t cw, uint16_t& sw) {
  sw = 0;
  const Kind ky = kind_of(y), kx = kind_of(x);
  if (ky == Kind::kNaN || kx == Kind::kNaN) return propagate(y, x, sw);
  note_denormals(y, x, sw);
  const bool sy = y.sign(), sx = x.sign();
  const quad pi = quad_math::pi();
  auto signed_result = [&](quad magnitude) {
    return inexact(sy ? -magnitude : magnitude, cw, sw);
  };
  if (ky == Kind::kZero) {
    if (!sx) return zero(sy);
    return signed_result(pi);
  }
  if (kx == Kind::kZero) return signed_result(pi / 2);
  if (ky == Kind::kInfinity) {
    if (kx == Kind::kInfinity) return signed_result(sx ? 3 * pi / 4 : pi / 4);
    return signed_result(pi / 2);
  }
  if (kx == Kind::kInfinity) {
    if (!sx) return zero(sy);
    return signed_result(pi);
  }
  quad ay = quad_math::to_quad(y), ax = quad_math::to_quad(x);
  if (ay < 0) ay = -ay;
  if (ax < 0) ax = -ax;
  if (!sx && ay < ax * quad_math::power_of_two(-70)) return tiny_angle(y, x, cw, sw);
  // atan of the smaller over the larger, then the octant.
  quad angle = ay <= ax ? quad_math::atan(ay / ax) : pi / 2 - quad_math::atan(ax / ay);
  if (sx) angle = pi - angle;
  return signed_result(angle);
}

Extended ptan(Extended x, uint16_t cw, uint16_t& sw) {
  sw = 0;
  switch (kind_of(x)) {
    case Kind::kNaN: return propagate(x, sw);
    case Kind::kInfinity: return invalid(sw);
    case Kind::kZero: return x;
    case Kind::kFinite: break;
  }
  if (x.exponent() >= kBias + 63) {
    sw |= kC2;
    return x;
  }
  if (is_denormal(x)) sw |= kDE;
  const quad qx = quad_math::to_quad(x);
  const quad half_pi = quad_math::pi() / 2;
  // Reduce to |t| <= pi/4 by the nearest multiple of pi/2; an odd multiple
  // turns tan into -1/tan.
  quad k = qx / half_pi;
  k = k < 0 ? -static_cast<quad>(static_cast<long long>(-k + quad(0.5)))
            : static_cast<quad>(static_cast<long long>(k + quad(0.5)));
  const quad t = qx - k * half_pi;
  const bool odd = (static_cast<long long>(k < 0 ? -k : k) & 1) != 0;
  const quad tan_t = quad_math::tan(t);
  return inexact(odd ? -1 / tan_t : tan_t, cw, sw);
}

}  // namespace kvn::fpu_soft
