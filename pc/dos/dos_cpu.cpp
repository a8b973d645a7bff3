// The processor side of the interrupt entries: registers in, DOS, registers
// out. Kept apart so that DOS itself can be driven without a processor.
#include "pc/cpu/cpu.h"
#include "pc/dos/dos.h"

namespace kvn {

namespace {

DosRegs from_cpu(const Cpu& c) {
  DosRegs r;
  r.ax = c.reg(AX); r.bx = c.reg(BX); r.cx = c.reg(CX); r.dx = c.reg(DX);
  r.si = c.reg(SI); r.di = c.reg(DI); r.bp = c.reg(BP); r.sp = c.reg(SP);
  r.ds = c.sreg(DS); r.es = c.sreg(ES); r.ss = c.sreg(SS); r.cs = c.sreg(CS);
  r.ip = c.ip();
  r.flags = c.flags();
  return r;
}

void to_cpu(const DosRegs& r, Cpu& c) {
  c.set_reg(AX, r.ax); c.set_reg(BX, r.bx); c.set_reg(CX, r.cx); c.set_reg(DX, r.dx);
  c.set_reg(SI, r.si); c.set_reg(DI, r.di); c.set_reg(BP, r.bp); c.set_reg(SP, r.sp);
  c.set_sreg(DS, r.ds); c.set_sreg(ES, r.es); c.set_sreg(SS, r.ss); c.set_sreg(CS, r.cs);
  c.set_ip(r.ip);
  c.set_flags(r.flags);
}

}  // namespace

void Dos::int20(Cpu& cpu) {
  DosRegs r = from_cpu(cpu);
  int20(r);
  to_cpu(r, cpu);
}

void Dos::int21(Cpu& cpu) {
  DosRegs r = from_cpu(cpu);
  // Only a call from the processor can have its handlers run (INT 24h).
  cpu_regs_ = &r;
  int21(r);
  cpu_regs_ = nullptr;
  to_cpu(r, cpu);
}

void Dos::int23(Cpu& cpu) {
  DosRegs r = from_cpu(cpu);
  int23(r);
  to_cpu(r, cpu);
}

void Dos::int24(Cpu& cpu) {
  DosRegs r = from_cpu(cpu);
  int24(r);
  to_cpu(r, cpu);
}

void Dos::enter_program(Cpu& cpu, const LoadedProgram& p) const {
  DosRegs r;
  enter_program(r, p);
  to_cpu(r, cpu);
}

}  // namespace kvn
