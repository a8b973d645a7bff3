// The control word, and the environment and full-state images in the
// 8087's real-mode layouts:
//
//   +0 control word   +2 status word   +4 tag word
//   +6 instruction address bits 15-0
//   +8 instruction address bits 19-16 in bits 15-12, opcode in bits 10-0
//   +10 operand address bits 15-0
//   +12 operand address bits 19-16 in bits 15-12
//
// FSAVE follows the 14 environment bytes with ST(0) to ST(7), 10 bytes
// each, 94 bytes in all, and then initialises the coprocessor.
#include <cstring>

#include "pc/cpu/fpu_state.h"

namespace kvn::fpu_ops {

using namespace fpu_bits;
using namespace fpu_format;

namespace {

// An unmasked exception that is already pending raises the request as soon
// as a new control word unmasks it.
void update_request(Fpu::State& s) {
  if (s.sw & ~s.cw & kExceptions) s.sw |= kIR;
}

// The tags follow the register contents; from a loaded tag word only
// "empty" is taken, so tags can never contradict the values.
void apply_tag_word(Fpu::State& s, uint16_t tw) {
  for (int p = 0; p < 8; ++p) {
    s.tag[p] = ((tw >> (2 * p)) & 3) == kTagEmpty ? uint8_t(kTagEmpty) : uint8_t(kTagValid);
  }
}

}  // namespace

void fldcw(Fpu::State& s, uint16_t cw) {
  s.cw = cw;
  update_request(s);
}

void fstenv(Fpu::State& s, const FpuOperand& m) {
  const uint32_t ip = s.ip_address(), operand = s.operand_address();
  const uint16_t w[7] = {
      s.cw,
      s.status(),
      s.tag_word(),
      uint16_t(ip),
      uint16_t(((ip >> 16) & 0xF) << 12 | s.opcode()),
      uint16_t(operand),
      uint16_t(((operand >> 16) & 0xF) << 12),
  };
  for (unsigned i = 0; i < 7; ++i) m.at(2 * i).write16(w[i]);
}

namespace {

uint16_t load_environment(Fpu::State& s, const FpuOperand& m) {
  uint16_t w[7];
  for (unsigned i = 0; i < 7; ++i) w[i] = m.at(2 * i).read16();
  s.cw = w[0];
  s.set_status(w[1]);
  s.set_pointers(uint32_t(w[3]) | uint32_t(w[4] >> 12) << 16, w[4] & 0x7FF,
                 uint32_t(w[5]) | uint32_t(w[6] >> 12) << 16);
  update_request(s);
  return w[2];
}

}  // namespace

void fldenv(Fpu::State& s, const FpuOperand& m) { apply_tag_word(s, load_environment(s, m)); }

void fsave(Fpu::State& s, const FpuOperand& m) {
  fstenv(s, m);
  for (int i = 0; i < 8; ++i) {
    const fpu_format::Extended e = fpu_format::bits_of(s.get(i));
    uint8_t raw[10];
    std::memcpy(raw, &e.significand, 8);
    std::memcpy(raw + 8, &e.sign_exponent, 2);
    m.at(14 + 10 * unsigned(i)).write(raw, 10);
  }
  s.init();
}

void frstor(Fpu::State& s, const FpuOperand& m) {
  const uint16_t tw = load_environment(s, m);
  for (int i = 0; i < 8; ++i) {
    uint8_t raw[10];
    m.at(14 + 10 * unsigned(i)).read(raw, 10);
    uint64_t sig = 0;
    for (int b = 7; b >= 0; --b) sig = sig << 8 | raw[b];
    s.reg[s.phys(i)] = from_bits(sig, uint16_t(raw[8] | raw[9] << 8));
  }
  apply_tag_word(s, tw);
}

}  // namespace kvn::fpu_ops
