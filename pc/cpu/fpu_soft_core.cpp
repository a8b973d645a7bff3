/*
 * Splits finite register-format operands into sign, exponent and a significand with its top bit
 * set, and rounds 128-bit results back. Callers sort out NaNs, infinities and zeros with kind_of
 * before they unpack; a result bound for a floating-point format then goes through round_to,
 * directly or by way of round_pack. Flags are ORed into the caller's sw, so it must be cleared
 * beforehand; here only overflows_to_infinity takes a bit back.
 */
#include "pc/cpu/fpu_soft_core.h"

namespace kvn::fpu_soft::core {

using namespace flag;

Kind kind_of(Extended e) {
  if (e.exponent() == kMaxExponent) {
    // The shift drops the integer bit, which plays no part in telling infinity from a NaN.
    return (e.significand << 1) == 0 ? Kind::kInfinity : Kind::kNaN;
  }
  return e.significand == 0 ? Kind::kZero : Kind::kFinite;
}

Extended propagate(Extended a, uint16_t& sw) {
  if (is_signaling(a)) sw |= kIE;
  return quieted(a);
}

Extended propagate(Extended a, Extended b, uint16_t& sw) {
  const bool an = is_not_a_number(a), bn = is_not_a_number(b);
  if (!bn) return propagate(a, sw);
  if (!an) return propagate(b, sw);
  const bool as = is_signaling(a), bs = is_signaling(b);
  if (as || bs) sw |= kIE;
  // A quiet NaN wins over a signalling one; between two of a kind, the
  // larger significand.
  if (as != bs) return quieted(as ? b : a);
  const uint64_t am = a.significand & ~(1ull << 62), bm = b.significand & ~(1ull << 62);
  if (am != bm) return quieted(am > bm ? a : b);
  return quieted(a.sign() ? b : a);
}

Unpacked unpack(Extended e, uint16_t& sw) {
  int32_t biased = e.exponent();
  if (biased == 0) {
    sw |= kDE;
    biased = 1;
  }
  // Exponent 0 has the scale of exponent 1, hence the 1 above. A zero significand would make this
  // a shift by 64, so callers must exclude it. The smallest denormal, significand 1, gives lead 63
  // and exp 1 - 16383 - 63 = -16445.
  const int lead = std::countl_zero(e.significand);
  return {e.sign(), biased - kBias - lead, e.significand << lead};
}

int precision_of(uint16_t cw) {
  switch ((cw >> 8) & 3) {
    case 0: return 24;
    case 2: return 53;
    default: return 64;
  }
}

namespace {

bool rounds_up(bool sign, bool lsb, u128 rem, int drop, Rounding rc) {
  if (rem == 0) return false;
  switch (rc) {
    case kNearest: {
      const u128 half = u128(1) << (drop - 1);
      return rem > half || (rem == half && lsb);
    }
    case kDown: return sign;
    case kUp: return !sign;
    default: return false;
  }
}

// Would rounding a normalised sig to its top bits carry into a new top bit?
bool carries(bool sign, u128 sig, int drop, Rounding rc) {
  const u128 kept = sig >> drop;
  const u128 all_ones = (u128(1) << (128 - drop)) - 1;
  if (kept != all_ones) return false;
  return rounds_up(sign, true, sig & ((u128(1) << drop) - 1), drop, rc);
}

}  // namespace

bool overflows_to_infinity(bool sign, Rounding rc, uint16_t& sw) {
  sw |= kOE | kPE;
  const bool to_infinity = rc == kNearest || (rc == kUp && !sign) || (rc == kDown && sign);
  // round_to may already have set C1 for a round-up that this response replaces.
  if (to_infinity) sw |= kC1;
  else sw &= uint16_t(~kC1);
  return to_infinity;
}

Rounded round_to(bool sign, int32_t exp, u128 sig, int bits, Format format, Rounding rc,
                 uint16_t& sw) {
  int32_t biased = exp + format.bias;
  const int drop = 128 - bits;
  // Tiny is judged after rounding with an unbounded exponent.
  bool tiny = false;
  if (biased < 1) {
    // At biased 0 a carry would reach the smallest normal number, which is not tiny. The shift
    // below moves the value to the scale of exponent 1: biased -2 shifts by 3.
    tiny = !(biased == 0 && carries(sign, sig, drop, rc));
    sig = shift_right_sticky(sig, 1 - biased);
    biased = 0;
  }
  const u128 mask = (u128(1) << drop) - 1;
  const u128 rem = sig & mask;
  sig &= ~mask;
  if (rem != 0) sw |= kPE;
  if (tiny && rem != 0) sw |= kUE;
  if (rounds_up(sign, ((sig >> drop) & 1) != 0, rem, drop, rc)) {
    sw |= kC1;
    const u128 before = sig;
    sig += u128(1) << drop;
    // A wrapped sum means every kept bit was one, so the result is the next power of two.
    if (sig < before) {
      sig = u128(1) << 127;
      ++biased;
    } else if (biased == 0 && (sig >> 127) != 0) {
      biased = 1;
    }
  }
  return {biased, sig, biased >= format.max_exponent};
}

Extended round_pack(bool sign, int32_t exp, u128 sig, int bits, Rounding rc, uint16_t& sw) {
  const Rounded r = round_to(sign, exp, sig, bits, kExtendedFormat, rc, sw);
  if (r.overflow) {
    if (overflows_to_infinity(sign, rc, sw)) return infinity(sign);
    return make(sign, kMaxExponent - 1, ~uint64_t(0) << (64 - bits));
  }
  return make(sign, uint16_t(r.biased), uint64_t(r.sig >> 64));
}

}  // namespace kvn::fpu_soft::core
