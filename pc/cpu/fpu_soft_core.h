// What the software arithmetic shares: operand classes, unpacking to an
// exact sign/exponent/significand, NaN propagation and the one rounding
// step every result goes through.
#pragma once
#include <bit>
#include <cstdint>

#include "pc/cpu/fpu_format.h"

namespace kvn::fpu_soft::core {

using fpu_format::Extended;
__extension__ typedef unsigned __int128 u128;

namespace flag {
constexpr uint16_t kIE = 0x0001, kDE = 0x0002, kZE = 0x0004, kOE = 0x0008, kUE = 0x0010,
                   kPE = 0x0020, kC0 = 0x0100, kC1 = 0x0200, kC2 = 0x0400, kC3 = 0x4000;
}

constexpr int kBias = 16383;
constexpr int kMaxExponent = 0x7FFF;

enum class Kind { kZero, kFinite, kInfinity, kNaN };

inline bool sign_of(Extended e) { return e.sign(); }
Kind kind_of(Extended e);
inline bool is_not_a_number(Extended e) { return kind_of(e) == Kind::kNaN; }
inline bool is_signaling(Extended e) { return is_not_a_number(e) && ((e.significand >> 62) & 1) == 0; }
inline bool is_denormal(Extended e) { return e.exponent() == 0 && e.significand != 0; }

inline Extended make(bool sign, uint16_t exponent, uint64_t significand) {
  return Extended{significand, uint16_t((sign ? 0x8000 : 0) | exponent)};
}
inline Extended zero(bool sign) { return make(sign, 0, 0); }
inline Extended infinity(bool sign) { return make(sign, kMaxExponent, 1ull << 63); }
inline Extended indefinite() { return make(true, kMaxExponent, 0xC000000000000000ull); }
inline Extended quieted(Extended e) {
  e.significand |= 3ull << 62;
  return e;
}

// A pseudo-denormal (exponent 0 with the integer bit set) in its normal
// form, as the unit gives back an operand it passes through.
inline Extended canonical(Extended e) {
  if (e.exponent() == 0 && (e.significand >> 63) != 0) e.sign_exponent |= 1;
  return e;
}

// The NaN an operation with NaN operands delivers, and IE when one of them
// signals. At least one of a and b must be a NaN.
Extended propagate(Extended a, Extended b, uint16_t& sw);
Extended propagate(Extended a, uint16_t& sw);

// A finite non-zero value as sign * sig * 2^(exp - 63), the significand
// normalised (bit 63 set). Denormals set DE.
struct Unpacked {
  bool sign;
  int32_t exp;
  uint64_t sig;
};
Unpacked unpack(Extended e, uint16_t& sw);

// Rounding control field of the control word.
enum Rounding : unsigned { kNearest = 0, kDown = 1, kUp = 2, kChop = 3 };
inline Rounding rounding_of(uint16_t cw) { return Rounding((cw >> 10) & 3); }
// Significand bits the precision control keeps (01, reserved, is taken as
// extended, as the host unit is given it).
int precision_of(uint16_t cw);

// A binary format's exponent range: the bias and the all-ones exponent.
struct Format {
  int32_t bias;
  int32_t max_exponent;
};
constexpr Format kExtendedFormat{kBias, kMaxExponent};

// The one rounding step: sign * (sig / 2^127) * 2^exp rounded to `bits`
// significand bits in `format`'s exponent range, denormal when it is tiny.
// sig's top bit must be set; anything below bit 0 that was lost must be
// folded into bit 0 (sticky). The result's kept bits are the top `bits` of
// `sig`; `biased` is 0 for a denormal or zero, and `overflow` says the
// exponent ran past the range (the caller delivers infinity or the largest
// number, see overflows_to_infinity).
struct Rounded {
  int32_t biased;
  u128 sig;
  bool overflow;
};
Rounded round_to(bool sign, int32_t exp, u128 sig, int bits, Format format, Rounding rc,
                 uint16_t& sw);
// Whether an overflow delivers infinity (else the largest finite number);
// sets OE, PE and, for infinity, C1.
bool overflows_to_infinity(bool sign, Rounding rc, uint16_t& sw);

// round_to in the register format, packed.
Extended round_pack(bool sign, int32_t exp, u128 sig, int bits, Rounding rc, uint16_t& sw);

// Shifts right by n, folding every bit shifted out into bit 0.
inline u128 shift_right_sticky(u128 v, int32_t n) {
  if (n <= 0) return v;
  if (n >= 128) return v != 0 ? 1 : 0;
  const u128 lost = v & ((u128(1) << n) - 1);
  return (v >> n) | (lost != 0 ? 1 : 0);
}

// Shifts v (non-zero) so that its top bit is bit 127; returns the shift.
inline int normalize128(u128& v) {
  const uint64_t hi = uint64_t(v >> 64);
  const int lead = hi ? std::countl_zero(hi) : 64 + std::countl_zero(uint64_t(v));
  v <<= lead;
  return lead;
}

}  // namespace kvn::fpu_soft::core
