// Binary128 arithmetic for the software transcendentals: the compiler's
// 113-bit type (`long double` where it is that, else __float128), with the
// conversions to and from the register format and the few functions the
// transcendental instructions are built from, each accurate to well below
// the register format's last bit.
#pragma once
#include <cfloat>

#include "pc/cpu/fpu_soft_core.h"

namespace kvn::fpu_soft::quad_math {

#if LDBL_MANT_DIG == 113
using quad = long double;
#elif defined(__SIZEOF_FLOAT128__)
__extension__ typedef __float128 quad;
#else
#error "the software coprocessor needs a 113-bit floating-point type"
#endif

// Exact: every finite register value is a binary128 value.
quad to_quad(fpu_format::Extended e);
// Rounded once to the full significand under the rounding control of cw
// (precision control governs only the basic operations and the square
// root). Finite or zero values only.
// v * 2^extra_exponent (v normal, or zero), for results formed on scaled
// operands.
fpu_format::Extended from_quad(quad v, int extra_exponent, uint16_t cw, uint16_t& sw);
inline fpu_format::Extended from_quad(quad v, uint16_t cw, uint16_t& sw) {
  return from_quad(v, 0, cw, sw);
}

quad ln2();
quad power_of_two(int e);  // |e| below 16383
quad pi();
quad sqrt(quad v);
quad expm1(quad t);    // e^t - 1, |t| below about 1
quad log2(quad x);     // x > 0
quad log2_1p(quad x);  // log2(1 + x), x > -1
quad atan(quad r);     // 0 <= r <= 1
quad tan(quad t);      // |t| <= pi/4

}  // namespace kvn::fpu_soft::quad_math
