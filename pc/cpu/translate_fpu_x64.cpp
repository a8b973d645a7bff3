// Coprocessor instructions as calls from translated code (see
// translate_fpu_x64.h). The call sequence replaces the interpreter's
// dispatch, operand decoding and table lookup: the handler is known when
// the region is made, and only the operand's address is worked out when it
// runs.
#include "pc/cpu/translate_fpu_x64.h"

#include "pc/cpu/recompiler.h"
#if KVN_RECOMPILER

#include <cstddef>

namespace kvn::jit {

using namespace x64;

namespace {

// The handlers take the instruction as the interpreter builds it.
static_assert(sizeof(FpuInstruction) == 10 && offsetof(FpuInstruction, seg) == 2 &&
              offsetof(FpuInstruction, off) == 4 && offsetof(FpuInstruction, cs) == 6 &&
              offsetof(FpuInstruction, ip) == 8);

Fpu::Form form_of(uint8_t op, uint8_t modrm) {
  const Fpu::Forms& f = Fpu::fast_forms();
  const unsigned o = op - 0xD8u;
  return modrm < 0xC0 ? f.memory[o][(modrm >> 3) & 7] : f.registers[o][modrm & 0x3F];
}

void imm64(Emitter& e, uint8_t reg_opcode, uint64_t v) {
  e.bytes(0x48, reg_opcode);
  e.d32(uint32_t(v));
  e.d32(uint32_t(v >> 32));
}

template <class T>
uint64_t address_of(T* p) {
  return uint64_t(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

bool fpu_translatable(uint8_t op, uint8_t modrm) { return form_of(op, modrm) != nullptr; }

unsigned fpu_store_size(uint8_t op, uint8_t modrm) {
  if (modrm >= 0xC0) return 0;
  const unsigned reg = (modrm >> 3) & 7;
  if (reg == 2 || reg == 3) {
    static constexpr unsigned kSizes[8] = {0, 4, 0, 4, 0, 8, 0, 2};  // FST/FIST by opcode
    return kSizes[op - 0xD8u];
  }
  if (reg == 7) {
    static constexpr unsigned kSizes[8] = {0, 2, 0, 10, 0, 2, 0, 8};  // FSTCW FSTP m80 FSTSW FISTP m64
    return kSizes[op - 0xD8u];
  }
  return 0;
}

void fpu_call(Emitter& e, Fpu& fpu, uint8_t op, uint8_t modrm, uint16_t cs, uint16_t ip) {
  // r8-r11 (AX CX DX BX), rsi (the budget) and rdi (the State) are the
  // caller's to keep; six pushes and 24 bytes for the instruction keep the
  // stack as aligned as at the region's entry, where a call is due.
  e.bytes(0x41, 0x50, 0x41, 0x51, 0x41, 0x52, 0x41, 0x53, 0x56, 0x57);
  e.bytes(0x48, 0x83, 0xEC, 0x18);  // sub rsp, 24
  imm64(e, 0xB8, uint64_t(op) | uint64_t(modrm) << 8 | uint64_t(cs) << 48);  // mov rax, the fixed fields
  if (modrm < 0xC0) {
    e.bytes(0x48, 0xC1, 0xE2, 0x10, 0x48, 0x09, 0xD0);  // shl rdx, 16; or rax, rdx: seg
    e.bytes(0x48, 0xC1, 0xE1, 0x20, 0x48, 0x09, 0xC8);  // shl rcx, 32; or rax, rcx: off
  }
  e.bytes(0x48, 0x89, 0x04, 0x24);        // mov [rsp], rax
  e.bytes(0x66, 0xC7, 0x44, 0x24, 0x08);  // mov word [rsp+8], ip
  e.w16(ip);
  // The handler while the table in use is the fast one, as execute() does.
  imm64(e, 0xB8, address_of(fpu.forms_in_use()));  // mov rax, &table in use
  imm64(e, 0xB9, address_of(&Fpu::fast_forms()));  // mov rcx, &fast table
  e.bytes(0x48, 0x39, 0x08);                       // cmp [rax], rcx
  e.bytes(0x75, 0);                                // jne general
  uint8_t* general = e.here();
  imm64(e, 0xBF, address_of(fpu.state()));  // mov rdi, state
  e.bytes(0x48, 0x89, 0xE6);                // mov rsi, rsp
  imm64(e, 0xB8, address_of(reinterpret_cast<void*>(form_of(op, modrm))));
  e.bytes(0xFF, 0xD0);  // call rax
  e.bytes(0x84, 0xC0);  // test al, al
  e.bytes(0x75, 0);     // jnz done
  uint8_t* done = e.here();
  general[-1] = uint8_t(e.here() - general);
  imm64(e, 0xBF, address_of(&fpu));  // mov rdi, fpu
  e.bytes(0x48, 0x89, 0xE6);         // mov rsi, rsp
  imm64(e, 0xB8, address_of(reinterpret_cast<void*>(&Fpu::general)));
  e.bytes(0xFF, 0xD0);  // call rax
  done[-1] = uint8_t(e.here() - done);
  e.bytes(0x48, 0x83, 0xC4, 0x18);  // add rsp, 24
  e.bytes(0x5F, 0x5E, 0x41, 0x5B, 0x41, 0x5A, 0x41, 0x59, 0x41, 0x58);
}

}  // namespace kvn::jit

#endif  // KVN_RECOMPILER
