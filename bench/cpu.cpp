// Emulated instructions per second of the processor on three loops: plain
// register arithmetic and jumps, memory operands with string instructions,
// and coprocessor instructions. Prints one line per loop.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/memory.h"

namespace {

using kvn::Cpu;
using kvn::Memory;

constexpr uint16_t kCode = 0x1000, kData = 0x2000;

// Loop bodies, hand-assembled; each ends by jumping back to its start.
const std::vector<uint8_t> kAluLoop = {
    0x01, 0xD8,        // l: add ax, bx
    0x31, 0xC2,        //    xor dx, ax
    0x46,              //    inc si
    0x83, 0xEF, 0x03,  //    sub di, 3
    0x11, 0xD5,        //    adc bp, dx
    0xD1, 0xE3,        //    shl bx, 1
    0x39, 0xF7,        //    cmp di, si
    0x49,              //    dec cx
    0x75, 0xEF,        //    jnz l
    0xEB, 0xED,        //    jmp l
};

const std::vector<uint8_t> kMemoryLoop = {
    0x31, 0xF6,                    // l: xor si, si
    0xBF, 0x00, 0x80,              //    mov di, 8000h
    0xB9, 0x40, 0x00,              //    mov cx, 64
    0xF3, 0xA5,                    //    rep movsw
    0xB9, 0x40, 0x00,              //    mov cx, 64
    0xB0, 0x05,                    //    mov al, 5
    0xF3, 0xAA,                    //    rep stosb
    0x8B, 0x1C,                    //    mov bx, [si]
    0x89, 0x5D, 0x02,              //    mov [di+2], bx
    0x81, 0xE3, 0xFF, 0x0F,        //    and bx, 0FFFh
    0x83, 0x40, 0x04, 0x03,        //    add word [bx+si+4], 3
    0x3A, 0x07,                    //    cmp al, [bx]
    0xAC,                          //    lodsb
    0x26, 0x88, 0x45, 0x10,        //    mov [es:di+10h], al
    0xE2, 0x00,                    //    loop $+2
    0xEB, 0xD7,                    //    jmp l
};

const std::vector<uint8_t> kFpuLoop = {
    0xDD, 0x06, 0x00, 0x01,  // l: fld qword [100h]
    0xDC, 0x0E, 0x08, 0x01,  //    fmul qword [108h]
    0xDC, 0x06, 0x10, 0x01,  //    fadd qword [110h]
    0xDD, 0x16, 0x18, 0x01,  //    fst qword [118h]
    0xDD, 0xD8,              //    fstp st(0)
    0xEB, 0xEC,              //    jmp l
};

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void put_double(Memory& mem, uint32_t a, double v) {
  mem.write_block(a, &v, sizeof v);
}

double measure(const char* name, const std::vector<uint8_t>& code, uint64_t budget) {
  Memory mem;
  Cpu cpu(mem);
  mem.write_block(Memory::linear(kCode, 0), code.data(), uint32_t(code.size()));
  put_double(mem, Memory::linear(kData, 0x100), 1.0000001);
  put_double(mem, Memory::linear(kData, 0x108), 0.9999999);
  put_double(mem, Memory::linear(kData, 0x110), 0.5);
  cpu.set_sreg(kvn::CS, kCode);
  cpu.set_ip(0);
  cpu.set_sreg(kvn::DS, kData);
  cpu.set_sreg(kvn::ES, kData);
  cpu.set_sreg(kvn::SS, kData);
  cpu.set_reg(kvn::SP, 0xFFFE);
  cpu.set_reg(kvn::BX, 3);
  cpu.run(budget / 20);  // warm up caches and branch predictors
  uint64_t start_count = cpu.executed();
  // Processor time of this thread rather than wall time: the figure then
  // holds on a machine busy with other work.
  double t0 = thread_seconds();
  // Slices as the machine would run them, so the per-call cost is included.
  for (uint64_t done = 0; done < budget; done += 100000) cpu.run(100000);
  double secs = thread_seconds() - t0;
  double ips = double(cpu.executed() - start_count) / secs;
  std::printf("%-22s %8.1f million instructions per second\n", name, ips / 1e6);
  return ips;
}

}  // namespace

int main() {
  std::printf("8086 interpreter\n");
  measure("ALU loop:", kAluLoop, 1'000'000'000);
  measure("memory and string loop:", kMemoryLoop, 500'000'000);
  measure("FPU loop:", kFpuLoop, 50'000'000);
  return 0;
}
