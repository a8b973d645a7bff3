// The register-only instructions of the D9 E0-FF group: sign operations,
// test and examine, the constants, the stack pointer moves, and the
// dispatch to the transcendental ones. Codes the 8087 leaves unused there
// (the later parts' FPREM1, FSINCOS, FSIN, FCOS among them) do nothing.
#include "pc/cpu/fpu_state.h"

namespace kvn::fpu_ops {

using namespace fpu_format;

namespace {

// FCHS and FABS only touch the sign bit, whatever the value is.
void sign_op(Fpu::State& s, bool absolute) {
  if (s.empty(0)) {
    if (!s.stack_fault()) return;
    s.set(0, indefinite());
    return;
  }
  Extended e = bits_of(s.get(0));
  e.sign_exponent = absolute ? uint16_t(e.sign_exponent & 0x7FFF)
                             : uint16_t(e.sign_exponent ^ 0x8000);
  s.set(0, from_bits(e));
}

}  // namespace

void unary(Fpu::State& s, uint8_t modrm) {
  switch (modrm) {
    case 0xE0: return sign_op(s, false);
    case 0xE1: return sign_op(s, true);
    case 0xE4: return ftst(s);
    case 0xE5: return fxam(s);
    case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0xEC: case 0xED: case 0xEE:
      return push_checked(s, s.constant[modrm - 0xE8]);
    case 0xF0: return f2xm1(s);
    case 0xF1: return fyl2x(s);
    case 0xF2: return fptan(s);
    case 0xF3: return fpatan(s);
    case 0xF4: return fxtract(s);
    case 0xF6: s.top = (s.top - 1) & 7; return;  // FDECSTP
    case 0xF7: s.top = (s.top + 1) & 7; return;  // FINCSTP
    case 0xF8: return fprem(s);
    case 0xF9: return fyl2xp1(s);
    case 0xFA: return fsqrt(s);
    case 0xFC: return frndint(s);
    case 0xFD: return fscale(s);
    default: return;
  }
}

}  // namespace kvn::fpu_ops
