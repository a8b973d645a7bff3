// Placeholder until the coprocessor lands: an FPU that ignores every
// instruction, so that the processor links.
#include "pc/cpu/fpu.h"

namespace kvn {

struct Fpu::State {
  Memory* mem;
};

Fpu::Fpu(Memory& memory) : s_(new State{&memory}) {}
Fpu::~Fpu() { delete s_; }
void Fpu::reset() {}
void Fpu::execute(const FpuInstruction&) {}
uint16_t Fpu::status_word() const { return 0; }
uint16_t Fpu::control_word() const { return 0x037F; }
uint16_t Fpu::tag_word() const { return 0xFFFF; }
long double Fpu::st(int) const { return 0; }

}  // namespace kvn
