// The four operations and the compares. The host unit computes them under
// the guest's precision and rounding control; what it does differently from
// the 8087 is settled here first: projective infinity, and the 8087's rule
// that every NaN operand is an invalid operation (it has no quiet NaNs).
// The NaN the masked response passes on is the host's: the operand's (the
// larger significand of two), with the top fraction bit set.
#include "pc/cpu/fpu_host.h"
#include "pc/cpu/fpu_state.h"

namespace kvn::fpu_ops {

using namespace fpu_bits;
using namespace fpu_format;

Real arith(Fpu::State& s, int kind, Real dest, Real other, uint16_t& ex) {
  const Real x = normalized(dest), y = normalized(other);
  const bool additive = kind == 0 || kind == 4 || kind == 5;
  // Projective closure has a single unsigned infinity, so no sum or
  // difference of two infinities means anything.
  if (additive && !s.affine() && is_infinity(x) && is_infinity(y)) {
    ex = kIE;
    return indefinite();
  }
  const uint16_t cw = s.host_cw();
  uint16_t hsw = 0;
  Real r;
  switch (kind) {
    case 0: r = fpu_host::add(x, y, cw, hsw); break;
    case 1: r = fpu_host::mul(x, y, cw, hsw); break;
    case 4: r = fpu_host::sub(x, y, cw, hsw); break;
    case 5: r = fpu_host::sub(y, x, cw, hsw); break;
    case 6: r = fpu_host::div(x, y, cw, hsw); break;
    default: r = fpu_host::div(y, x, cw, hsw); break;
  }
  ex = hsw & kExceptions;
  if (is_nan(x) || is_nan(y)) ex |= kIE;
  return r;
}

void arith_st(Fpu::State& s, int kind, int dest, int other, bool pop) {
  Real r;
  if (s.empty(dest) || s.empty(other)) {
    if (!s.stack_fault()) return;
    r = indefinite();
  } else {
    uint16_t ex;
    r = arith(s, kind, s.get(dest), s.get(other), ex);
    if (!s.raise(ex)) return;
  }
  s.set(dest, r);
  if (pop) s.pop();
}

void arith_mem(Fpu::State& s, int kind, Real operand) {
  Real r;
  if (s.empty(0)) {
    if (!s.stack_fault()) return;
    r = indefinite();
  } else {
    uint16_t ex;
    r = arith(s, kind, s.get(0), operand, ex);
    if (!s.raise(ex)) return;
  }
  s.set(0, r);
}

namespace {

constexpr uint16_t kUnordered = kC3 | kC2 | kC0;

uint16_t compare_values(Fpu::State& s, Real a, Real b, uint16_t& ex) {
  const Real x = normalized(a), y = normalized(b);
  if (!s.affine() && !is_nan(x) && !is_nan(y)) {
    const bool xi = is_infinity(x), yi = is_infinity(y);
    // The projective infinity equals itself and is not comparable with any
    // number.
    if (xi && yi) {
      ex = 0;
      return kC3;
    }
    if (xi || yi) {
      ex = kIE;
      return kUnordered;
    }
  }
  const uint16_t hsw = fpu_host::compare(x, y, s.host_cw());
  ex = hsw & (kIE | kDE);
  return hsw & kUnordered;
}

void finish_compare(Fpu::State& s, uint16_t conditions, uint16_t ex, int pops) {
  const bool go_on = s.raise(ex);
  s.sw = uint16_t((s.sw & ~kUnordered) | conditions);
  if (!go_on) return;
  for (int i = 0; i < pops; ++i) s.pop();
}

}  // namespace

void compare_st(Fpu::State& s, int other, int pops) {
  if (s.empty(0) || s.empty(other)) return finish_compare(s, kUnordered, kIE, pops);
  uint16_t ex;
  const uint16_t c = compare_values(s, s.get(0), s.get(other), ex);
  finish_compare(s, c, ex, pops);
}

void compare_mem(Fpu::State& s, Real operand, int pops) {
  if (s.empty(0)) return finish_compare(s, kUnordered, kIE, pops);
  uint16_t ex;
  const uint16_t c = compare_values(s, s.get(0), operand, ex);
  finish_compare(s, c, ex, pops);
}

void ftst(Fpu::State& s) { compare_mem(s, zero(), 0); }

void fxam(Fpu::State& s) {
  const Extended e = bits_of(s.get(0));
  uint16_t c = e.sign() ? kC1 : 0;
  if (s.empty(0)) {
    c |= kC3 | kC0;
  } else {
    switch (classify(e)) {
      case Class::kUnnormal: break;
      case Class::kNaN: c |= kC0; break;
      case Class::kNormal: c |= kC2; break;
      case Class::kInfinity: c |= kC2 | kC0; break;
      case Class::kZero: c |= kC3; break;
      case Class::kDenormal: c |= kC3 | kC2; break;
    }
  }
  s.set_conditions(c);
}

}  // namespace kvn::fpu_ops
