// Instruction emitters. Every machine instruction the code generator needs
// is one small routine appending a fixed byte pattern through the code
// buffer; a few choose the shortest sequence for a constant operand.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "codegen/code_buffer.h"
#include "runtime/contract.h"

namespace kvn {

// Where a variable operand lives, as the emitters see it:
//  - kAbsolute: data-segment offset (SC_GLOBAL, SC_STATIC): the [addr] forms;
//  - kFrame: BP-relative slot of a local (SC_LOCAL): the [BP+disp] forms;
//  - kIndirect: BP-relative slot holding the variable's address (SC_PARAM):
//    MOV BX,[BP+disp] first, then the [BX] forms.
struct VarOperand {
  enum Mode : uint8_t { kAbsolute, kFrame, kIndirect };
  Mode mode = kAbsolute;
  uint16_t address = 0;  // data offset, or BP displacement (two's complement)

  static VarOperand absolute(uint16_t a) { return {kAbsolute, a}; }
  static VarOperand frame(int16_t d) { return {kFrame, uint16_t(d)}; }
  static VarOperand indirect(int16_t d) { return {kIndirect, uint16_t(d)}; }
};

// Integer operations with a second operand, in the order of the operation
// table; each has an immediate, a BX, and the three memory forms.
enum class IntOp : uint8_t { kAdd, kSub, kAnd, kOr, kXor, kCmp, kMul, kDiv, kMod, kShl, kShr };

class Emitter {
 public:
  explicit Emitter(CodeBuffer& code) : code_(code) {}
  CodeBuffer& code() { return code_; }

  void emit_byte(uint8_t b) { code_.emit_byte(b); }
  void emit_word(uint16_t w) { code_.emit_word(w); }
  void emit_bytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) code_.emit_byte(b);
  }

  // BB (2n) FF 1E 14 00: MOV BX,2n; CALL FAR [0x14].
  void emit_service_call(uint16_t n);

  // Moves and loads.
  void emit_mov_ax_imm(uint16_t v) { emit_byte(0xB8), emit_word(v); }
  void emit_mov_bx_imm(uint16_t v) { emit_byte(0xBB), emit_word(v); }
  void emit_mov_cx_imm(uint16_t v) { emit_byte(0xB9), emit_word(v); }
  void emit_mov_ax_bx_ptr() { emit_bytes({0x8B, 0x07}); }   // MOV AX,[BX]
  void emit_mov_bx_ax() { emit_bytes({0x89, 0xC3}); }
  void emit_mov_cx_ax() { emit_bytes({0x89, 0xC1}); }
  void emit_mov_cx_bx() { emit_bytes({0x89, 0xD9}); }
  void emit_mov_dx_ax() { emit_bytes({0x89, 0xC2}); }
  void emit_mov_ax_dx() { emit_bytes({0x89, 0xD0}); }
  void emit_mov_ax_ds() { emit_bytes({0x8C, 0xD8}); }
  void emit_mov_es_mem(uint16_t addr) { emit_bytes({0x8E, 0x06}), emit_word(addr); }
  void emit_mov_ax_frame(int16_t disp);  // 8B 46 d8 / 8B 86 d16
  void emit_mov_bx_frame(int16_t disp);  // 8B 5E d8 / 8B 9E d16
  void emit_mov_frame_ax(int16_t disp);  // 89 46 d8 / 89 86 d16
  void emit_lea_ax_frame(int16_t disp) { emit_bytes({0x8D, 0x86}), emit_word(uint16_t(disp)); }
  void emit_mov_mem_imm(uint16_t addr, uint16_t v) {  // C7 06 addr imm
    emit_bytes({0xC7, 0x06}), emit_word(addr), emit_word(v);
  }

  // Per storage class.
  void emit_load_ax(VarOperand v);
  void emit_store_ax(VarOperand v);
  void emit_load_bx(VarOperand v);
  void emit_load_cx(VarOperand v);
  void emit_store_immediate(VarOperand v, uint16_t c);
  // The variable's address into AX: B8 addr, LEA AX,[BP+disp], or the
  // address held in a parameter slot.
  void emit_address(VarOperand v);

  // AX op= second operand. The immediate forms choose by value; `kMul`,
  // `kShl` by constant go through the value-dependent emitters.
  void emit_op_immediate(IntOp op, uint16_t c);
  void emit_op_bx(IntOp op);
  void emit_op_memory(IntOp op, VarOperand v);

  // Read-modify-write on memory.
  void emit_add_memory_ax(VarOperand v);  // 01 06 / 01 86 / 01 07
  void emit_sub_memory_ax(VarOperand v);  // 29 06 / 29 86 / 29 07
  void emit_inc_memory(VarOperand v);     // FF 06 / FF 86 / FF 07
  void emit_dec_memory(VarOperand v);     // FF 0E / FF 8E / FF 0F
  // ADD word [addr],c: nothing for 0, INC for 1, DEC for -1, else 81 06.
  void emit_add_to_memory(uint16_t addr, int16_t c);
  // SUB word [addr],c: 81 2E, the DEC form for 1.
  void emit_sub_from_memory(uint16_t addr, int16_t c);
  void emit_add_bx_ptr_imm(uint16_t c) { emit_bytes({0x81, 0x07}), emit_word(c); }
  void emit_sub_bx_ptr_imm(uint16_t c) { emit_bytes({0x81, 0x2F}), emit_word(c); }

  // Single-operand, stack and miscellaneous.
  void emit_neg_ax() { emit_bytes({0xF7, 0xD8}); }
  void emit_not_ax() { emit_bytes({0xF7, 0xD0}); }
  void emit_test_ax() { emit_bytes({0x09, 0xC0}); }   // OR AX,AX
  void emit_clear_ax() { emit_bytes({0x29, 0xC0}); }  // SUB AX,AX
  void emit_push_ax() { emit_byte(0x50); }
  void emit_push_bx() { emit_byte(0x53); }
  void emit_pop_ax() { emit_byte(0x58); }
  void emit_pop_bx() { emit_byte(0x5B); }
  void emit_pop_bx_ptr() { emit_bytes({0x8F, 0x07}); }
  void emit_push_memory(uint16_t addr) { emit_bytes({0xFF, 0x36}), emit_word(addr); }
  void emit_pop_memory(uint16_t addr) { emit_bytes({0x8F, 0x06}), emit_word(addr); }
  void emit_push_constant(uint16_t c) { emit_byte(0xBA), emit_word(c), emit_byte(0x52); }
  void emit_int(uint8_t n) { emit_byte(0xCD), emit_byte(n); }

  // Value-dependent emitters.
  void emit_add_immediate(int16_t c);
  void emit_multiply_constant(int16_t c);
  void emit_shift_left_constant(uint16_t c);
  void emit_shift_right_constant(uint16_t c);
  // A constant shifted by the count in AX (result in AX).
  void emit_shift_constant_by_ax(uint16_t c, bool left);
  // OUT: the port part for a constant port, after the value is in AL.
  void emit_out_constant_port(uint16_t port);
  // OUT with both constant.
  void emit_out_constants(uint16_t port, uint8_t value);
  // OUT with the port in AX and a constant value.
  void emit_out_ax_port_constant_value(uint8_t value);
  // OUT with the port pushed and the value in AL.
  void emit_out_popped_port() { emit_bytes({0x5A, 0xEE}); }
  void emit_inp() { emit_bytes({0x89, 0xC2, 0x29, 0xC0, 0xEC}); }
  void emit_peek() {  // MOV BX,AX; MOV ES,[DEF SEG]; MOV AL,ES:[BX]; SUB AH,AH
    emit_mov_bx_ax(), emit_mov_es_mem(data_header::kDefSeg), emit_bytes({0x26, 0x8A, 0x07, 0x28, 0xE4});
  }
  void emit_poke() { emit_mov_es_mem(data_header::kDefSeg), emit_bytes({0x26, 0x88, 0x07}); }
  // DEF SEG: the segment (AX, or DS when none is named) into header word 4.
  void emit_def_seg(bool segment_named);

  // Pops the real stack into the single or double whose address was
  // pushed; `frame` for a BP-relative (SC_LOCAL) destination.
  void emit_pop_real(bool single, bool frame);
  // Pushes the single or double whose address is in AX on the real stack.
  void emit_push_real(bool single, bool frame);

 private:
  // ModR/M byte with mod 00 r/m 110 (absolute), or mod 10 r/m 110 (BP+d16).
  void emit_modrm_memory(uint8_t opcode, uint8_t reg, VarOperand v);

  CodeBuffer& code_;
};

// True when a BP displacement takes the 8-bit form of the disp8/16 loads
// and stores: unsigned value at most 127, so parameter slots are short and
// every negative local offset is long.
constexpr bool short_displacement(uint16_t disp) { return disp <= 127; }

}  // namespace kvn
