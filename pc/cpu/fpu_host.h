// The host's own x87 as the 8087's arithmetic unit.
//
// An x86_64 host's `long double` is the 8087's 80-bit extended format, and
// its x87 unit rounds exactly as the 8087 does when it is given the guest's
// precision and rounding control. Each primitive here loads the guest
// control bits (with every host exception masked, so the host never traps),
// clears the host flags, does one instruction on operands taken from memory
// and returns the result with the host status word, from which the caller
// takes the exception flags and condition codes. Everything is inline
// assembly so that the compiler can neither fold nor move the arithmetic
// across the control-word switch.
#pragma once
#include <cstdint>

#if !defined(__x86_64__) && !defined(__i386__)
#error "the coprocessor needs a host with an x87 unit (x86 or x86_64)"
#endif

namespace kvn::fpu_host {

// Host status word bits the callers look at.
constexpr uint16_t kExceptions = 0x003F;
constexpr uint16_t kConditions = 0x4700;  // C3, C2, C1, C0

// Binary arithmetic: a op b.
long double add(long double a, long double b, uint16_t cw, uint16_t& sw);
long double sub(long double a, long double b, uint16_t cw, uint16_t& sw);
long double mul(long double a, long double b, uint16_t cw, uint16_t& sw);
long double div(long double a, long double b, uint16_t cw, uint16_t& sw);

long double sqrt(long double a, uint16_t cw, uint16_t& sw);
long double rndint(long double a, uint16_t cw, uint16_t& sw);
long double f2xm1(long double a, uint16_t cw, uint16_t& sw);
// y * log2(x), y * log2(x + 1), atan(y / x) with the quadrant of (x, y).
long double yl2x(long double y, long double x, uint16_t cw, uint16_t& sw);
long double yl2xp1(long double y, long double x, uint16_t cw, uint16_t& sw);
long double patan(long double y, long double x, uint16_t cw, uint16_t& sw);
// x * 2^trunc(s).
long double scale(long double x, long double s, uint16_t cw, uint16_t& sw);
// Partial remainder of x / y; sw carries C2 and the quotient bits.
long double prem(long double x, long double y, uint16_t cw, uint16_t& sw);
// tan(x); sw's C2 is set when the host found x out of its range.
long double ptan(long double x, uint16_t cw, uint16_t& sw);
void xtract(long double x, long double& exponent, long double& significand, uint16_t cw,
            uint16_t& sw);

// Compare a with b (C3 C2 C0 as FCOM leaves them).
uint16_t compare(long double a, long double b, uint16_t cw);

// Conversions to memory formats under the guest's rounding control.
uint32_t to_single(long double a, uint16_t cw, uint16_t& sw);
uint64_t to_double(long double a, uint16_t cw, uint16_t& sw);
int16_t to_int16(long double a, uint16_t cw, uint16_t& sw);
int32_t to_int32(long double a, uint16_t cw, uint16_t& sw);
int64_t to_int64(long double a, uint16_t cw, uint16_t& sw);

// The seven constants, rounded to nearest, in D9 E8..EE order.
void constants(long double out[7]);

}  // namespace kvn::fpu_host
