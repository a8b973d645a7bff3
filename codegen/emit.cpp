/*
 * Turns integer operations, loads, stores and port output into 8086 byte sequences appended to the
 * code buffer. AX is the working register throughout; BX carries a second operand, a parameter's
 * address or a service number, CX a shift count, and DX a high word, remainder or port. An
 * operand's storage mode picks the addressing form, and a parameter first costs a load of BX from
 * its slot. Callers must therefore expect BX, CX or DX to be overwritten, depending on the
 * operation and the operand.
 */
#include "codegen/emit.h"

#include "codegen/services.h"

namespace kvn {

namespace {

// Register field values of the 8086's ModR/M byte.
constexpr uint8_t kRegAX = 0, kRegCX = 1, kRegBX = 3;

// For the shifts this describes only the load of the count; emit_op_memory adds the shift itself.
struct OpCodes {
  uint8_t memory_opcode;  // first byte of the memory forms
  uint8_t memory_reg;     // reg field of their ModR/M
};

// The memory column of the operation table: (opcode, reg field).
OpCodes memory_form(IntOp op) {
  switch (op) {
    case IntOp::kAdd: return {0x03, kRegAX};
    case IntOp::kSub: return {0x2B, kRegAX};
    case IntOp::kAnd: return {0x23, kRegAX};
    case IntOp::kOr: return {0x0B, kRegAX};
    case IntOp::kXor: return {0x33, kRegAX};
    case IntOp::kCmp: return {0x3B, kRegAX};
    // F7 is shared by several one-operand instructions, and the reg field selects among them: 5 is
    // IMUL, 7 is IDIV.
    case IntOp::kMul: return {0xF7, 5};
    case IntOp::kDiv:
    case IntOp::kMod: return {0xF7, 7};
    case IntOp::kShl:
    case IntOp::kShr: return {0x8B, kRegCX};  // MOV CX,operand first
  }
  return {0x03, kRegAX};
}

}  // namespace

// The sequence is seven bytes for every n, which the jump in the array range check depends on. It
// loads only BX, so an argument in AX reaches the service intact. Service 47 gives BB 5E 00, since
// 2 * 47 is 0x5E.
void Emitter::emit_service_call(uint16_t n) {
  emit_byte(0xBB);
  emit_word(uint16_t(2 * n));
  emit_bytes({0xFF, 0x1E});
  emit_word(data_header::kService);
}

// The disp8/16 loads and stores share this shape: opcode, ModR/M with mod
// 01 or 10 and r/m 110 (BP), then the displacement.
static void frame_short_or_long(Emitter& e, uint8_t opcode, uint8_t reg, int16_t disp) {
  // Taken as unsigned, a displacement of 6 fits one byte, while -2 becomes 0xFFFE and takes the
  // word form. With BX (reg 3) the ModR/M byte is 0x5E or 0x9E.
  uint16_t d = uint16_t(disp);
  e.emit_byte(opcode);
  if (short_displacement(d)) {
    e.emit_byte(uint8_t(0x46 | reg << 3));
    e.emit_byte(uint8_t(d));
  } else {
    e.emit_byte(uint8_t(0x86 | reg << 3));
    e.emit_word(d);
  }
}

void Emitter::emit_mov_ax_frame(int16_t disp) { frame_short_or_long(*this, 0x8B, kRegAX, disp); }
void Emitter::emit_mov_bx_frame(int16_t disp) { frame_short_or_long(*this, 0x8B, kRegBX, disp); }
void Emitter::emit_mov_frame_ax(int16_t disp) { frame_short_or_long(*this, 0x89, kRegAX, disp); }

// Frame operands get a 16-bit displacement here even when it is small, unlike in
// frame_short_or_long. The reg field is either a register or an opcode extension, as the opcode
// demands.
void Emitter::emit_modrm_memory(uint8_t opcode, uint8_t reg, VarOperand v) {
  emit_byte(opcode);
  switch (v.mode) {
    case VarOperand::kAbsolute:
      emit_byte(uint8_t(0x06 | reg << 3));
      emit_word(v.address);
      break;
    case VarOperand::kFrame:
      emit_byte(uint8_t(0x86 | reg << 3));
      emit_word(v.address);
      break;
    case VarOperand::kIndirect:  // the caller has loaded BX from the slot
      emit_byte(uint8_t(0x07 | reg << 3));
      break;
  }
}

void Emitter::emit_load_ax(VarOperand v) {
  switch (v.mode) {
    case VarOperand::kAbsolute:
      emit_byte(0xA1);
      emit_word(v.address);
      break;
    case VarOperand::kFrame: emit_mov_ax_frame(int16_t(v.address)); break;
    case VarOperand::kIndirect:
      // The slot holds an address, so two loads are needed, and BX is left pointing at the
      // variable.
      emit_mov_bx_frame(int16_t(v.address));
      emit_mov_ax_bx_ptr();
      break;
  }
}

void Emitter::emit_store_ax(VarOperand v) {
  switch (v.mode) {
    case VarOperand::kAbsolute:
      emit_byte(0xA3);
      emit_word(v.address);
      break;
    case VarOperand::kFrame: emit_mov_frame_ax(int16_t(v.address)); break;
    case VarOperand::kIndirect:
      // Only BX is used to reach the variable, so the value in AX survives the store.
      emit_mov_bx_frame(int16_t(v.address));
      emit_bytes({0x89, 0x07});
      break;
  }
}

void Emitter::emit_load_bx(VarOperand v) {
  switch (v.mode) {
    case VarOperand::kAbsolute:
      emit_bytes({0x8B, 0x1E});
      emit_word(v.address);
      break;
    case VarOperand::kFrame: emit_mov_bx_frame(int16_t(v.address)); break;
    case VarOperand::kIndirect:
      emit_mov_bx_frame(int16_t(v.address));
      // MOV BX,[BX]: the address is replaced by the value, so it is no longer available
      // afterwards.
      emit_bytes({0x8B, 0x1F});
      break;
  }
}

void Emitter::emit_load_cx(VarOperand v) {
  // The [BX] form carries no displacement, so BX must hold the parameter's address before the
  // instruction is emitted.
  if (v.mode == VarOperand::kIndirect) emit_mov_bx_frame(int16_t(v.address));
  emit_modrm_memory(0x8B, kRegCX, v);
}

void Emitter::emit_store_immediate(VarOperand v, uint16_t c) {
  switch (v.mode) {
    case VarOperand::kAbsolute: emit_mov_mem_imm(v.address, c); break;
    case VarOperand::kFrame: frame_short_or_long(*this, 0xC7, 0, int16_t(v.address)); break;
    case VarOperand::kIndirect:
      emit_mov_bx_frame(int16_t(v.address));
      emit_bytes({0xC7, 0x07});
      break;
  }
  // The immediate follows the displacement in the encoding. The absolute case has already written
  // its constant through emit_mov_mem_imm.
  if (v.mode != VarOperand::kAbsolute) emit_word(c);
}

void Emitter::emit_address(VarOperand v) {
  switch (v.mode) {
    case VarOperand::kAbsolute: emit_mov_ax_imm(v.address); break;
    case VarOperand::kFrame: emit_lea_ax_frame(int16_t(v.address)); break;
    case VarOperand::kIndirect: emit_mov_ax_frame(int16_t(v.address)); break;
  }
}

// Cases that break have written a one-byte opcode working on AX and share the constant emitted at
// the end. Those that return have emitted their operand themselves, and a second word would be
// executed as code.
void Emitter::emit_op_immediate(IntOp op, uint16_t c) {
  switch (op) {
    case IntOp::kAdd: emit_add_immediate(int16_t(c)); return;
    case IntOp::kSub: emit_byte(0x2D); break;
    case IntOp::kAnd: emit_byte(0x25); break;
    case IntOp::kOr: emit_byte(0x0D); break;
    case IntOp::kXor: emit_byte(0x35); break;
    case IntOp::kCmp: emit_byte(0x3D); break;
    case IntOp::kMul: emit_multiply_constant(int16_t(c)); return;
    case IntOp::kDiv:
    case IntOp::kMod:
      // IDIV has no immediate form, so the divisor goes through BX.
      emit_mov_bx_imm(c);
      emit_op_bx(op);
      return;
    case IntOp::kShl: emit_shift_left_constant(c); return;
    case IntOp::kShr: emit_shift_right_constant(c); return;
  }
  emit_word(c);
}

void Emitter::emit_op_bx(IntOp op) {
  switch (op) {
    case IntOp::kAdd: emit_bytes({0x01, 0xD8}); break;
    case IntOp::kSub: emit_bytes({0x29, 0xD8}); break;
    case IntOp::kAnd: emit_bytes({0x21, 0xD8}); break;
    case IntOp::kOr: emit_bytes({0x09, 0xD8}); break;
    case IntOp::kXor: emit_bytes({0x31, 0xD8}); break;
    case IntOp::kCmp: emit_bytes({0x39, 0xD8}); break;
    case IntOp::kMul: emit_bytes({0xF7, 0xEB}); break;
    // CWD extends the sign of AX into DX, because IDIV divides DX:AX. The quotient is left in AX
    // and the remainder in DX, from where kMod fetches it.
    case IntOp::kDiv: emit_bytes({0x99, 0xF7, 0xFB}); break;
    case IntOp::kMod: emit_bytes({0x99, 0xF7, 0xFB, 0x89, 0xD0}); break;
    // The count moves to CX because a variable shift takes it from CL. SHR fills with zeros, so
    // shifting 0xFFFE right by 1 gives 0x7FFF.
    case IntOp::kShl: emit_bytes({0x89, 0xD9, 0xD3, 0xE0}); break;
    case IntOp::kShr: emit_bytes({0x89, 0xD9, 0xD3, 0xE8}); break;
  }
}

void Emitter::emit_op_memory(IntOp op, VarOperand v) {
  if (v.mode == VarOperand::kIndirect) emit_mov_bx_frame(int16_t(v.address));
  // AX must be sign-extended before the division is emitted; CWD changes only DX, so a parameter
  // address already in BX stays valid.
  if (op == IntOp::kDiv || op == IntOp::kMod) emit_byte(0x99);  // CWD
  OpCodes f = memory_form(op);
  emit_modrm_memory(f.memory_opcode, f.memory_reg, v);
  if (op == IntOp::kMod) emit_mov_ax_dx();
  // The memory form has only loaded the count into CX, so the shift of AX by CL still has to
  // follow.
  if (op == IntOp::kShl) emit_bytes({0xD3, 0xE0});
  if (op == IntOp::kShr) emit_bytes({0xD3, 0xE8});
}

void Emitter::emit_add_memory_ax(VarOperand v) {
  // AX must already hold the addend; fetching a parameter's address overwrites BX alone.
  if (v.mode == VarOperand::kIndirect) emit_mov_bx_frame(int16_t(v.address));
  emit_modrm_memory(0x01, kRegAX, v);
}

void Emitter::emit_sub_memory_ax(VarOperand v) {
  if (v.mode == VarOperand::kIndirect) emit_mov_bx_frame(int16_t(v.address));
  emit_modrm_memory(0x29, kRegAX, v);
}

void Emitter::emit_inc_memory(VarOperand v) {
  if (v.mode == VarOperand::kIndirect) emit_mov_bx_frame(int16_t(v.address));
  emit_modrm_memory(0xFF, 0, v);
}

void Emitter::emit_dec_memory(VarOperand v) {
  if (v.mode == VarOperand::kIndirect) emit_mov_bx_frame(int16_t(v.address));
  emit_modrm_memory(0xFF, 1, v);
}

void Emitter::emit_add_to_memory(uint16_t addr, int16_t c) {
  // Flags can't be relied on after this: 0 emits nothing, and INC and DEC leave the carry flag
  // unchanged where ADD sets it.
  if (c == 0) return;
  if (c == 1) return emit_inc_memory(VarOperand::absolute(addr));
  if (c == -1) return emit_dec_memory(VarOperand::absolute(addr));
  emit_bytes({0x81, 0x06});
  emit_word(addr);
  emit_word(uint16_t(c));
}

void Emitter::emit_sub_from_memory(uint16_t addr, int16_t c) {
  // Only 1 has a short form here; 0 and -1 still produce the full six-byte SUB.
  if (c == 1) return emit_dec_memory(VarOperand::absolute(addr));
  emit_bytes({0x81, 0x2E});
  emit_word(addr);
  emit_word(uint16_t(c));
}

// One or two INC or DEC instructions take a byte each against three for ADD AX,imm16. For 0
// nothing is emitted, so the flags don't reflect AX.
void Emitter::emit_add_immediate(int16_t c) {
  switch (c) {
    case 0: return;
    case 1: emit_byte(0x40); return;
    case 2: emit_bytes({0x40, 0x40}); return;
    case -1: emit_byte(0x48); return;
    case -2: emit_bytes({0x48, 0x48}); return;
    default:
      emit_byte(0x05);
      emit_word(uint16_t(c));
  }
}

void Emitter::emit_multiply_constant(int16_t c) {
  if (c == 0) return emit_clear_ax();
  if (c == 1) return;
  // A positive power of two has a single bit set, so clearing its lowest bit leaves 0. For 8, n
  // becomes 3 and three SHL AX,1 follow; for 32, n is 5 and the count goes through CL. Other
  // values, negative ones included, use IMUL, which overwrites BX and DX.
  if (c > 0 && (c & (c - 1)) == 0) {
    int n = 0;
    while ((1 << n) != c) ++n;
    if (n <= 4) {
      for (int i = 0; i < n; ++i) emit_bytes({0xD1, 0xE0});
    } else {
      emit_bytes({0xB1, uint8_t(n), 0xD3, 0xE0});  // MOV CL,n; SHL AX,CL
    }
    return;
  }
  emit_mov_bx_imm(uint16_t(c));
  emit_bytes({0xF7, 0xEB});
}

void Emitter::emit_shift_left_constant(uint16_t c) {
  if (c == 0) return;
  if (c == 1) return emit_bytes({0xD1, 0xE0});
  // CX receives the whole count, but the shift reads only its low byte, CL.
  emit_mov_cx_imm(c);
  emit_bytes({0xD3, 0xE0});
}

void Emitter::emit_shift_right_constant(uint16_t c) {
  // There is no shortcut for 0 or 1 as in the left shift, so the code is five bytes for every
  // count.
  emit_mov_cx_imm(c);
  emit_bytes({0xD3, 0xE8});
}

void Emitter::emit_shift_constant_by_ax(uint16_t c, bool left) {
  // The count must leave AX before the constant is loaded over it.
  emit_mov_cx_ax();
  emit_mov_ax_imm(c);
  emit_bytes({0xD3, uint8_t(left ? 0xE0 : 0xE8)});
}

void Emitter::emit_out_constant_port(uint16_t port) {
  // OUT with an immediate port has room for one byte, so ports from 256 up go through DX, leaving
  // AL untouched.
  if (port <= 255) {
    emit_bytes({0xE6, uint8_t(port)});
  } else {
    emit_byte(0xBA);
    emit_word(port);
    emit_byte(0xEE);
  }
}

void Emitter::emit_out_constants(uint16_t port, uint8_t value) {
  emit_bytes({0xB0, value});
  emit_out_constant_port(port);
}

void Emitter::emit_out_ax_port_constant_value(uint8_t value) {
  // The port is saved in DX first, because loading the value replaces AX.
  emit_mov_dx_ax();
  emit_mov_ax_imm(value);
  emit_byte(0xEE);
}

void Emitter::emit_def_seg(bool segment_named) {
  // With a named segment AX must already hold it, as it is stored unchanged.
  if (!segment_named) emit_mov_ax_ds();
  emit_byte(0xA3);
  emit_word(data_header::kDefSeg);
}

void Emitter::emit_pop_real(bool single, bool frame) {
  if (frame)
    emit_service_call(single ? SVC_POP_LOCAL_SINGLE : SVC_POP_LOCAL_DOUBLE);
  else
    emit_service_call(single ? SVC_POP_SINGLE : SVC_POP_DOUBLE);
}

void Emitter::emit_push_real(bool single, bool frame) {
  // The address in AX survives, since the call sequence loads only BX.
  if (frame)
    emit_service_call(single ? SVC_PUSH_LOCAL_SINGLE : SVC_PUSH_LOCAL_DOUBLE);
  else
    emit_service_call(single ? SVC_PUSH_SINGLE : SVC_PUSH_DOUBLE);
}

}  // namespace kvn
