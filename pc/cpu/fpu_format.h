// The 8087's data formats: the 80-bit register format and its classes, and
// the exact conversions from the memory formats that need no rounding.
#pragma once
#include <cstdint>

namespace kvn::fpu_format {

// An extended value as the 8087 stores it: 64-bit significand with an
// explicit integer bit, then sign and 15-bit biased exponent.
struct Extended {
  uint64_t significand;
  uint16_t sign_exponent;

  bool sign() const { return (sign_exponent & 0x8000) != 0; }
  uint16_t exponent() const { return sign_exponent & 0x7FFF; }
  bool integer_bit() const { return (significand >> 63) != 0; }
};

// The type a register value is held in: the host's own 80-bit `long
// double` where the host's x87 unit does the arithmetic, the format's bits
// themselves where the arithmetic is done in software (fpu_soft.h).
#if KVN_SOFT_FPU
using Real = Extended;
#else
using Real = long double;
#endif

Extended bits_of(Real v);
Real from_bits(Extended e);
Real from_bits(uint64_t significand, uint16_t sign_exponent);

// Exact conversions from and to integers: any int64_t, and the magnitude of
// an integral value (2^64 - 1 for one that does not fit).
Real from_integer(int64_t v);
uint64_t integer_magnitude(Real integral);
inline Real zero() { return from_bits(0, 0); }
inline Real one() { return from_bits(1ull << 63, 0x3FFF); }

// What FXAM tells apart.
enum class Class : uint8_t { kUnnormal, kNaN, kNormal, kInfinity, kZero, kDenormal };
Class classify(Extended e);
#if !KVN_SOFT_FPU
inline Class classify(long double v) { return classify(bits_of(v)); }
#endif

// Register tags as the tag word stores them.
enum Tag : uint8_t { kTagValid = 0, kTagZero = 1, kTagSpecial = 2, kTagEmpty = 3 };
Tag tag_of(Real v);

bool is_nan(Real v);
bool is_infinity(Real v);
bool is_zero(Real v);

// The real indefinite, the masked response to an invalid operation.
Real indefinite();

// Unnormals, pseudo-zeros and infinities or NaNs without the integer bit,
// which only a load of an 80-bit value can bring in, are taken by the value
// they stand for, so that the host unit (which refuses them) can work on
// them.
Real normalized(Real v);

// Exact widening of the short and long real formats, NaNs kept as they
// are (no quieting). `denormal` tells whether the source was one.
Real from_single(uint32_t bits, bool& denormal);
Real from_double(uint64_t bits, bool& denormal);

// Packed decimal: 9 bytes of two digits each, least significant first, and a
// sign byte. Digits above 9 count with their binary value.
Real from_bcd(const uint8_t bytes[10]);
// |value| must be an integer below 10^18.
void to_bcd(Real integer_value, uint8_t bytes[10]);
void bcd_indefinite(uint8_t bytes[10]);

}  // namespace kvn::fpu_format
