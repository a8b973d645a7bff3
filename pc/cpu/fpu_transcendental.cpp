// The transcendental instructions and the other one-register operations
// the host unit computes (FSQRT, FRNDINT, FSCALE, FPREM, FXTRACT).
//
// The 8087 documents its transcendentals only on restricted arguments
// (FPTAN 0 <= ST < pi/4, F2XM1 0 <= ST <= 0.5, FPATAN 0 <= ST(1) < ST,
// FYL2X ST > 0, FYL2XP1 |ST| < 1 - sqrt(2)/2) and leaves other arguments
// undefined. Here arguments outside those ranges get the mathematically
// right value wherever the function is defined: a program that keeps to the
// ranges sees the 8087's results, one that strays gets sensible numbers
// rather than garbage. The host unit does this by itself except for F2XM1
// beyond +-1, which is built from its in-range form. FPTAN returns
// its ratio as Y = tan(ST) over X = 1, which is the same quotient; an
// argument of 2^63 or more, an infinity or a NaN is an invalid operation.
#include "pc/cpu/fpu_host.h"
#include "pc/cpu/fpu_state.h"

namespace kvn::fpu_ops {

using namespace fpu_bits;
using namespace fpu_format;

namespace {

using Unary = Real (*)(Real, uint16_t, uint16_t&);
using Binary = Real (*)(Real, Real, uint16_t, uint16_t&);

// ST = f(ST).
void on_st0(Fpu::State& s, Unary f) {
  if (s.empty(0)) {
    if (s.stack_fault()) s.set(0, indefinite());
    return;
  }
  const Real x = normalized(s.get(0));
  uint16_t hsw = 0;
  const Real r = f(x, s.host_cw(), hsw);
  uint16_t ex = hsw & kExceptions;
  if (is_nan(x)) ex |= kIE;
  if (s.raise(ex)) s.set(0, r);
}

// ST(1) = f(ST(1), ST), then pop.
void on_st1_pop(Fpu::State& s, Binary f) {
  if (s.empty(0) || s.empty(1)) {
    if (!s.stack_fault()) return;
    s.set(1, indefinite());
    s.pop();
    return;
  }
  const Real y = normalized(s.get(1)), x = normalized(s.get(0));
  uint16_t hsw = 0;
  const Real r = f(y, x, s.host_cw(), hsw);
  uint16_t ex = hsw & kExceptions;
  if (is_nan(x) || is_nan(y)) ex |= kIE;
  if (!s.raise(ex)) return;
  s.set(1, r);
  s.pop();
}

// ST = f(ST, ST(1)); returns the host status word for the condition codes,
// or nothing when the result was not written.
bool on_st0_with_st1(Fpu::State& s, Binary f, uint16_t& hsw) {
  hsw = 0;
  if (s.empty(0) || s.empty(1)) {
    if (s.stack_fault()) s.set(0, indefinite());
    return false;
  }
  const Real x = normalized(s.get(0)), y = normalized(s.get(1));
  const Real r = f(x, y, s.host_cw(), hsw);
  uint16_t ex = hsw & kExceptions;
  if (is_nan(x) || is_nan(y)) ex |= kIE;
  if (!s.raise(ex)) return false;
  s.set(0, r);
  return true;
}

// The two instructions that replace ST by two values need ST(7) free.
bool room_for_two(Fpu::State& s) {
  if (!s.empty(0) && s.empty(7)) return true;
  if (s.stack_fault()) {
    s.set(0, indefinite());
    s.push(indefinite());
  }
  return false;
}

}  // namespace

namespace {

// |x| > 1 for a finite, normal x.
bool beyond_one(Real x) {
  const Extended e = bits_of(x);
  if (classify(e) != Class::kNormal) return false;
  return e.exponent() > 16383 || (e.exponent() == 16383 && (e.significand << 1) != 0);
}

// 2^x - 1 for any finite x: 2^n * ((2^f - 1) + 1) - 1 with n = round(x) and
// |f| <= 0.5, which the host unit takes directly.
Real wide_f2xm1(Real x, uint16_t cw, uint16_t& sw) {
  if (!beyond_one(x)) return fpu_host::f2xm1(x, cw, sw);
  uint16_t ignored = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  const Real n = fpu_host::rndint(x, uint16_t(cw & ~0x0C00), ignored);
  const Real f = fpu_host::sub(x, n, cw, ignored);
  Real t = fpu_host::add(fpu_host::f2xm1(f, cw, s1), one(), cw, s2);
  t = fpu_host::scale(t, n, cw, s3);
  t = fpu_host::sub(t, one(), cw, s4);
  // Overflow and underflow come from the scaling; the result is inexact.
  sw = uint16_t(((s1 | s2 | s3 | s4) & (fpu_host::kExceptions & ~0x02)) | 0x20);
  return t;
}

}  // namespace

void f2xm1(Fpu::State& s) { on_st0(s, wide_f2xm1); }
void frndint(Fpu::State& s) { on_st0(s, fpu_host::rndint); }

void fsqrt(Fpu::State& s) {
  // Under projective closure infinity has no sign, so no root.
  if (!s.empty(0) && !s.affine() && is_infinity(s.get(0))) {
    if (s.raise(kIE)) s.set(0, indefinite());
    return;
  }
  on_st0(s, fpu_host::sqrt);
}

void fyl2x(Fpu::State& s) { on_st1_pop(s, fpu_host::yl2x); }
void fyl2xp1(Fpu::State& s) { on_st1_pop(s, fpu_host::yl2xp1); }
void fpatan(Fpu::State& s) { on_st1_pop(s, fpu_host::patan); }

void fscale(Fpu::State& s) {
  uint16_t hsw;
  on_st0_with_st1(s, fpu_host::scale, hsw);
}

void fprem(Fpu::State& s) {
  // C2 tells a partial remainder; C0, C3, C1 carry the low three quotient
  // bits when it is complete.
  uint16_t hsw;
  if (on_st0_with_st1(s, fpu_host::prem, hsw)) s.set_conditions(hsw & kConditions);
}

void fptan(Fpu::State& s) {
  if (!room_for_two(s)) return;
  const Real x = normalized(s.get(0));
  const Class c = classify(x);
  const bool in_host_range = c == Class::kZero || c == Class::kDenormal ||
                             (c == Class::kNormal && bits_of(x).exponent() < 16383 + 63);
  if (!in_host_range) {
    if (!s.raise(kIE)) return;
    s.set(0, indefinite());
    s.push(indefinite());
    return;
  }
  uint16_t hsw = 0;
  const Real r = fpu_host::ptan(x, s.host_cw(), hsw);
  if (!s.raise(hsw & kExceptions)) return;
  s.set(0, r);
  s.push(one());
}

void fxtract(Fpu::State& s) {
  if (!room_for_two(s)) return;
  const Real x = normalized(s.get(0));
  // The 8087 splits a zero into two zeros of its sign (no infinity, no
  // zero-divide as later parts do).
  if (is_zero(x)) {
    s.set(0, x);
    s.push(x);
    return;
  }
  Real e, m;
  uint16_t hsw = 0;
  fpu_host::xtract(x, e, m, s.host_cw(), hsw);
  uint16_t ex = hsw & kExceptions;
  if (is_nan(x)) ex |= kIE;
  if (!s.raise(ex)) return;
  s.set(0, e);
  s.push(m);
}

}  // namespace kvn::fpu_ops
