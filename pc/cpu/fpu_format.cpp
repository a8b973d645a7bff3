/*
 * Takes register values apart into significand and sign/exponent, classifies them, and converts
 * them to and from integers, short and long reals and packed decimal. The conversions assemble the
 * bits with integer arithmetic and pass them through bits_of and from_bits, so no floating-point
 * operation can round them or raise a flag. Those two functions hide whether Real is the plain
 * struct or the host's long double. Packed decimal goes by way of a 64-bit integer, using
 * from_integer in one direction and integer_magnitude in the other.
 */
#include "pc/cpu/fpu_format.h"

#include <bit>
#include <cstring>

namespace kvn::fpu_format {

#if KVN_SOFT_FPU

Extended bits_of(Real v) { return v; }
Real from_bits(uint64_t significand, uint16_t sign_exponent) {
  return Extended{significand, sign_exponent};
}

#else

Extended bits_of(Real v) {
  uint8_t raw[sizeof(Real)];
  std::memcpy(raw, &v, sizeof v);
  Extended e;
  std::memcpy(&e.significand, raw, 8);
  std::memcpy(&e.sign_exponent, raw + 8, 2);
  return e;
}

Real from_bits(uint64_t significand, uint16_t sign_exponent) {
  // Only ten bytes carry the value; zeroing the rest gives the padding of a long double a fixed
  // content.
  uint8_t raw[sizeof(Real)] = {};
  std::memcpy(raw, &significand, 8);
  std::memcpy(raw + 8, &sign_exponent, 2);
  Real v;
  std::memcpy(&v, raw, sizeof v);
  return v;
}

#endif

Real from_bits(Extended e) { return from_bits(e.significand, e.sign_exponent); }

Real from_integer(int64_t v) {
  if (v == 0) return zero();
  const bool negative = v < 0;
  // Negating in unsigned arithmetic gives INT64_MIN its magnitude 2^63 without signed overflow.
  uint64_t m = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  const int lead = std::countl_zero(m);
  m <<= lead;
  // For v = -5, m is 5 and lead 61, so the significand becomes 0xA000000000000000 and the exponent
  // 16383 + 2 = 0x4001, or 0xC001 with the sign.
  return from_bits(m, uint16_t((negative ? 0x8000 : 0) | (16383 + 63 - lead)));
}

uint64_t integer_magnitude(Real integral) {
  const Extended e = bits_of(integral);
  const int exp = int(e.exponent()) - 16383;
  if (e.significand == 0 || exp < 0) return 0;
  if (exp > 63) return ~uint64_t(0);
  return e.significand >> (63 - exp);
}

Class classify(Extended e) {
  const uint16_t exp = e.exponent();
  if (exp == 0) return e.significand == 0 ? Class::kZero : Class::kDenormal;
  if (exp == 0x7FFF) {
    // The shift drops the integer bit, so an infinity is recognised with or without it.
    return (e.significand << 1) == 0 ? Class::kInfinity : Class::kNaN;
  }
  // A zero significand under a nonzero exponent also lands in kUnnormal, so is_zero is false for
  // it until normalized() has turned it into a true zero.
  return e.integer_bit() ? Class::kNormal : Class::kUnnormal;
}

Tag tag_of(Real v) {
  // An unnormal is an ordinary finite number to the 8087 (later parts
  // call it special because they no longer compute with it).
  switch (classify(v)) {
    case Class::kNormal:
    case Class::kUnnormal: return kTagValid;
    case Class::kZero: return kTagZero;
    default: return kTagSpecial;
  }
}

bool is_nan(Real v) { return classify(v) == Class::kNaN; }
bool is_infinity(Real v) { return classify(v) == Class::kInfinity; }
bool is_zero(Real v) { return classify(v) == Class::kZero; }

Real indefinite() { return from_bits(0xC000000000000000ull, 0xFFFF); }

Real normalized(Real v) {
  Extended e = bits_of(v);
  const uint16_t exp = e.exponent();
  const uint16_t sign = e.sign_exponent & 0x8000;
  if (exp == 0x7FFF) {
    e.significand |= 1ull << 63;
    return from_bits(e);
  }
  if (exp == 0 || e.integer_bit()) return v;
  if (e.significand == 0) return from_bits(0, sign);
  // Shift the leading one up to the integer bit, but not below the smallest
  // exponent, where the value becomes a denormal.
  const int lead = std::countl_zero(e.significand);
  const int shift = lead < exp - 1 ? lead : exp - 1;
  e.significand <<= shift;
  // Exponents 0 and 1 have the same scale, so stopping at 1 and writing 0 keeps the value. With
  // exp = 3 and five leading zeros, shift is 2, the integer bit stays clear and the exponent
  // becomes 0.
  const int new_exp = e.integer_bit() ? exp - shift : 0;
  e.sign_exponent = uint16_t(sign | new_exp);
  return from_bits(e);
}

namespace {

// Widens a binary format with `frac_bits` fraction bits and an exponent bias
// of `bias` (maximum biased exponent `max_exp`).
Real widen(bool sign, uint32_t exp, uint64_t frac, int frac_bits, int bias,
                  uint32_t max_exp, bool& denormal) {
  const uint16_t s = sign ? 0x8000 : 0;
  denormal = false;
  if (exp == max_exp) {
    return from_bits((1ull << 63) | (frac << (63 - frac_bits)), uint16_t(s | 0x7FFF));
  }
  if (exp == 0) {
    if (frac == 0) return from_bits(0, s);
    denormal = true;
    // Value = frac * 2^(1 - bias - frac_bits); normalise it.
    const int lead = std::countl_zero(frac);
    const uint64_t sig = frac << lead;
    // The smallest short denormal has frac = 1 and lead = 63, which gives 1 - 127 - 23 + 0 + 16383
    // = 16234, the exponent of 2^-149.
    const int e = 1 - bias - frac_bits + 63 - lead + 16383;
    return from_bits(sig, uint16_t(s | e));
  }
  const uint64_t sig = (1ull << 63) | (frac << (63 - frac_bits));
  return from_bits(sig, uint16_t(s | (int(exp) - bias + 16383)));
}

}  // namespace

Real from_single(uint32_t bits, bool& denormal) {
  return widen((bits >> 31) != 0, (bits >> 23) & 0xFF, bits & 0x7FFFFF, 23, 127, 0xFF,
               denormal);
}

Real from_double(uint64_t bits, bool& denormal) {
  return widen((bits >> 63) != 0, uint32_t((bits >> 52) & 0x7FF), bits & ((1ull << 52) - 1),
               52, 1023, 0x7FF, denormal);
}

Real from_bcd(const uint8_t bytes[10]) {
  int64_t value = 0;
  for (int i = 8; i >= 0; --i) {
    value = value * 10 + (bytes[i] >> 4);
    value = value * 10 + (bytes[i] & 0x0F);
  }
  // Even with every nibble at 15 the sum stays below 2^63, so the widening
  // to extended is exact.
  // A negative zero stays one.
  Extended e = bits_of(from_integer(value));
  if (bytes[9] & 0x80) e.sign_exponent |= 0x8000;
  return from_bits(e);
}

void to_bcd(Real integer_value, uint8_t bytes[10]) {
  // The sign comes from the bits, so a negative zero still gets its 0x80. As for digits, 1234 is
  // stored as bytes[0] = 0x34 and bytes[1] = 0x12.
  const bool negative = bits_of(integer_value).sign();
  uint64_t v = integer_magnitude(integer_value);
  for (int i = 0; i < 9; ++i) {
    const uint8_t lo = uint8_t(v % 10);
    v /= 10;
    const uint8_t hi = uint8_t(v % 10);
    v /= 10;
    bytes[i] = uint8_t(hi << 4 | lo);
  }
  bytes[9] = negative ? 0x80 : 0x00;
}

void bcd_indefinite(uint8_t bytes[10]) {
  std::memset(bytes, 0, 10);
  bytes[7] = 0xC0;
  bytes[8] = 0xFF;
  bytes[9] = 0xFF;
}

}  // namespace kvn::fpu_format
