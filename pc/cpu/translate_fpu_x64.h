// Coprocessor instructions in translated code: the region calls the
// handler of the instruction's fast form itself, with the instruction fixed
// at translation time, while the coprocessor uses its fast forms; otherwise
// it calls the general way, as the interpreter would.
#pragma once
#include <cstdint>

#include "pc/cpu/fpu.h"
#include "pc/cpu/x64_emitter.h"

namespace kvn::jit {

// Whether the escape `op` (D8-DF) with second byte `modrm` has a fast form.
bool fpu_translatable(uint8_t op, uint8_t modrm);
// The bytes a memory form stores (0: none).
unsigned fpu_store_size(uint8_t op, uint8_t modrm);
// The call: the form's handler while the coprocessor's table in use is the
// fast one and the handler takes the instruction, else the general way,
// as Fpu::execute() goes; every register the region keeps in a
// caller-saved one is preserved. A memory form has the operand's offset in
// ecx and its segment in edx, both zero-extended.
void fpu_call(x64::Emitter& e, Fpu& fpu, uint8_t op, uint8_t modrm, uint16_t cs, uint16_t ip);

}  // namespace kvn::jit
