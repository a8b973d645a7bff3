// Jumps, calls and their fix-ups inside one procedure. Every unconditional
// jump takes exactly three bytes (EB d 90 or E9 d16), so a forward jump is
// emitted as a placeholder and later rewritten in place by either encoding;
// nothing moves and there is no second pass.
//
// Label records and their pending-reference lists belong to the symbol
// table; it uses emit_reference / complete_reference below for the code.
#pragma once
#include <cstdint>

#include "codegen/code_buffer.h"
#include "codegen/emit.h"

namespace kvn {

// Label reference kinds: the code left at the reference.
enum LabelRefKind : uint8_t {
  REF_CALL = 1,     // E8 rel16
  REF_JUMP = 2,     // 3-byte jump
  REF_DATA = 3,     // B8 and the label's DataPool offset
  REF_WORD = 4,     // the label's code offset as a plain word
  REF_ADDRESS = 5,  // B8 and the label's code offset
};

// Jcc opcode for a relational token (= < > <= >= <>, tokens 67-72), or 0
// when the token is not one.
uint8_t condition_opcode(int16_t relation);
// The relation seen from the other operand (< and > exchanged, <= and >=).
int16_t mirrored_relation(int16_t relation);

class Jumps {
 public:
  explicit Jumps(Emitter& emitter) : e_(emitter), code_(emitter.code()) {}

  void emit_jump(uint16_t target);
  CodePosition emit_jump_placeholder();  // E9 FF FF, patched later
  void patch_jump(CodePosition site);
  void emit_call_near(uint16_t target);
  CodePosition emit_call_placeholder();
  void patch_call(CodePosition site);

  // 75 03 and a jump placeholder, returned: after compile_condition a true
  // (nonzero) condition skips the jump.
  CodePosition emit_jump_if_false();
  // A 2-byte conditional jump by relational token to a target within
  // reach; relation 0 writes only the displacement (the caller wrote the
  // opcode). Returns the site for patch_cond_jump.
  CodePosition emit_cond_jump(int16_t relation, uint16_t target);
  void patch_cond_jump(CodePosition site, int16_t relation);
  // Conditional jump with displacement 03, over a following 3-byte jump.
  void emit_skip_jump(int16_t relation);

  void patch_immediate(CodePosition site, uint16_t value);  // B8 value at site
  void patch_word(CodePosition site);                       // current offset

  // Label references. emit_reference writes the final code for a label that
  // is already defined; emit_reference_placeholder writes the kind's
  // placeholder and returns its site for the pending-reference record;
  // complete_reference patches it once the label is defined at code_offset
  // (data_size: the DataPool size at the label).
  void emit_reference(LabelRefKind kind, uint16_t code_offset, uint16_t data_size);
  CodePosition emit_reference_placeholder(LabelRefKind kind);
  void complete_reference(LabelRefKind kind, CodePosition site, uint16_t code_offset, uint16_t data_size);

  // Fixed shapes of the statements built on references.
  void emit_gosub_marker() { e_.emit_push_constant(0xFFFF); }  // BA FF FF 52
  // RETURN's check of the GOSUB marker; a missing marker restores SP before
  // raising error 4. with_jump adds FF E0 (JMP AX), without it RETURN label
  // follows with its REF_JUMP.
  void emit_return(bool with_jump);
  // ON n GOTO/GOSUB: after the table of `count` words at `table` and with
  // the selector in AX, the range test and the indirect jump or call.
  void emit_on_dispatch(bool gosub, uint16_t count, uint16_t table);
  // EXIT SUB, EXIT DEF: back to the exit jump at offset 5 of the head.
  void emit_exit_procedure() { emit_jump(5); }

 private:
  bool holds_reference_placeholder(LabelRefKind kind, CodePosition site) const;
  Emitter& e_;
  CodeBuffer& code_;
};

}  // namespace kvn
