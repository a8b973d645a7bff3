// FBLD and FBSTP: 18-digit packed decimal integers.
#include "pc/cpu/fpu_host.h"
#include "pc/cpu/fpu_state.h"

namespace kvn::fpu_ops {

using namespace fpu_bits;
using namespace fpu_format;

void fbld(Fpu::State& s, const FpuOperand& m) {
  uint8_t raw[10];
  m.read(raw, 10);
  load(s, from_bcd(raw), 0);
}

void fbstp(Fpu::State& s, const FpuOperand& m) {
  uint8_t raw[10];
  if (s.empty(0)) {
    if (!s.stack_fault()) return;
    bcd_indefinite(raw);
  } else {
    const Real x = normalized(s.get(0));
    const Class c = classify(x);
    uint16_t ex = 0;
    Real r = zero();
    if (c == Class::kNaN || c == Class::kInfinity) {
      ex = kIE;
    } else {
      uint16_t hsw = 0;
      r = fpu_host::rndint(x, s.host_cw(), hsw);
      ex = hsw & (kDE | kPE);
      // The range is checked after rounding because 18 digits end at 999999999999999999: under
      // round to nearest, 999999999999999999.5 becomes 10^18 and is invalid. Assigning, not
      // or-ing, drops the denormal and precision flags gathered above.
      if (integer_magnitude(r) >= 1000000000000000000ull) ex = kIE;
    }
    if (ex & kIE) {
      bcd_indefinite(raw);
    } else {
      to_bcd(r, raw);
    }
    // Returning here skips both the write and the pop, so the memory operand and ST(0) stay as
    // they were.
    if (!s.raise_for_store(ex)) return;
  }
  m.write(raw, 10);
  s.pop();
}

}  // namespace kvn::fpu_ops
