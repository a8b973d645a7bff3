// The 8087's arithmetic in software, for hosts without an x87 unit.
//
// The same primitives as fpu_host, with the same results and the same
// status-word bits, but on the 80-bit register format's bits instead of the
// host's `long double`, so that they build and agree on any host. Each
// primitive takes the unit's control word as fpu_host is given it (guest
// precision and rounding, every exception masked) and gives the masked
// response; `sw` receives the exception flags, C1 (rounded up) and, where
// an instruction sets them, the condition codes.
//
// Basic arithmetic, square root, rounding, scaling, remainders and every
// conversion are exact integer arithmetic on the significands and round
// once, as the unit does. The transcendentals are computed in binary128
// (113 bits) and rounded once; the 8087 documents them to within one unit
// in the last place, and these are closer than that.
#pragma once
#include <cstdint>

#include "pc/cpu/fpu_format.h"

namespace kvn::fpu_soft {

using fpu_format::Extended;

Extended add(Extended a, Extended b, uint16_t cw, uint16_t& sw);
Extended sub(Extended a, Extended b, uint16_t cw, uint16_t& sw);
Extended mul(Extended a, Extended b, uint16_t cw, uint16_t& sw);
Extended div(Extended a, Extended b, uint16_t cw, uint16_t& sw);

Extended sqrt(Extended a, uint16_t cw, uint16_t& sw);
Extended rndint(Extended a, uint16_t cw, uint16_t& sw);
Extended f2xm1(Extended a, uint16_t cw, uint16_t& sw);
// y * log2(x), y * log2(x + 1), atan(y / x) with the quadrant of (x, y).
Extended yl2x(Extended y, Extended x, uint16_t cw, uint16_t& sw);
Extended yl2xp1(Extended y, Extended x, uint16_t cw, uint16_t& sw);
Extended patan(Extended y, Extended x, uint16_t cw, uint16_t& sw);
// x * 2^trunc(s).
Extended scale(Extended x, Extended s, uint16_t cw, uint16_t& sw);
// Partial remainder of x / y; sw carries C2 and the quotient bits.
Extended prem(Extended x, Extended y, uint16_t cw, uint16_t& sw);
// tan(x); C2 set and x returned when |x| >= 2^63.
Extended ptan(Extended x, uint16_t cw, uint16_t& sw);
void xtract(Extended x, Extended& exponent, Extended& significand, uint16_t cw, uint16_t& sw);

// C3 C2 C0 as FCOM leaves them, with IE and DE.
uint16_t compare(Extended a, Extended b, uint16_t cw);

uint32_t to_single(Extended a, uint16_t cw, uint16_t& sw);
uint64_t to_double(Extended a, uint16_t cw, uint16_t& sw);
int16_t to_int16(Extended a, uint16_t cw, uint16_t& sw);
int32_t to_int32(Extended a, uint16_t cw, uint16_t& sw);
int64_t to_int64(Extended a, uint16_t cw, uint16_t& sw);

// The seven constants, rounded to nearest, in D9 E8..EE order.
void constants(Extended out[7]);

}  // namespace kvn::fpu_soft
