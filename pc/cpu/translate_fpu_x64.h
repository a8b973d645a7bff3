// Coprocessor instructions in translated code: the region calls the
// handler of the instruction's fast form itself, with the instruction fixed
// at translation time, while the coprocessor uses its fast forms; otherwise
// it leaves before the instruction and the interpreter takes it.
#pragma once
#include <cstdint>

#include "pc/cpu/fpu.h"
#include "pc/cpu/x64_emitter.h"

namespace kvn::jit {

// Whether the escape `op` (D8-DF) with second byte `modrm` has a fast form.
bool fpu_translatable(uint8_t op, uint8_t modrm);
// The bytes a memory form stores (0: none).
unsigned fpu_store_size(uint8_t op, uint8_t modrm);
// Compares the coprocessor's table in use with the fast one; returns the
// host condition (8086 numbering) under which the region must leave. Only
// the general way changes the table, so a segment compares once, before
// its first coprocessor instruction, and after each general call.
unsigned fpu_check(x64::Emitter& e, const Fpu& fpu);
// The call: the handler of the form, and the general way when it declines,
// with every register the region keeps in a caller-saved one preserved.
// A memory form has the operand's offset in ecx and its segment in edx,
// both zero-extended. Returns the host condition under which the region
// must leave after the instruction: the general way changed the table.
unsigned fpu_call(x64::Emitter& e, Fpu& fpu, uint8_t op, uint8_t modrm, uint16_t cs, uint16_t ip);

}  // namespace kvn::jit
