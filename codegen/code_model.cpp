/*
 * Lays out the fixed machine code around procedures and statements, leaving zeroed placeholders
 * for values not known yet. The procedure head leaves the exit jump and frame size open, and
 * end_procedure fills them in before aligning for the next head. With ON ERROR on, a statement
 * prologue also closes the resume address an earlier one left open. One set of remembered sites
 * serves all this, so a procedure must be ended before the next head is emitted.
 */
#include "codegen/code_model.h"

#include <cassert>

#include "codegen/services.h"
#include "codegen/types.h"
#include "compiler/symbols.h"

namespace kvn {

namespace {
constexpr uint8_t kIntDebugger = 0x18;
constexpr uint8_t kIntEvents = 0x48;
}  // namespace

void CodeModel::reset() {
  exit_pending_ = false;
  resume_pending_ = false;
  // No 16-bit line number equals -1, so the first editor statement is taken as starting a new
  // line.
  last_line_ = -1;
  local_slots_ = 0;
  has_main_ = false;
  program_entry_ = CodePosition{};
  procedure_start_ = CodePosition{};
}

void CodeModel::emit_procedure_head() {
  procedure_start_ = code_.position();
  // The jump passes over six bytes: the NOP, the reserved word and the exit jump at offset 5,
  // which must therefore stay three bytes long.
  e_.emit_bytes({0xEB, 0x06, 0x90});  // to offset 8, always short
  e_.emit_word(0);                     // reserved
  exit_jump_site_ = j_.emit_jump_placeholder();
  exit_pending_ = true;
  e_.emit_byte(0x50);
  e_.emit_push_memory(data_header::kStringTop);
  e_.emit_bytes({0x55, 0x89, 0xE5, 0x81, 0xC4});
  frame_size_site_ = code_.position();
  e_.emit_word(0);
  // MOV [BP+4],SP: the word made by PUSH AX receives the stack pointer as it stands below the
  // locals.
  e_.emit_bytes({0x89, 0x66, 0x04});
  local_slots_ = 0;
}

void CodeModel::mark_line(uint16_t line) {
  if (line_flags_ == 0 || line == 0 || line > line_flag_count_) return;
  Memory& m = code_.memory();
  uint32_t a = line_flags_ + line - 1;
  m.write8(a, uint8_t(m.read8(a) | 1));
}

void CodeModel::begin_main_program(uint16_t line, bool from_editor) {
  program_entry_ = code_.position();
  has_main_ = true;
  emit_procedure_head();
  // A nonzero AX tells the run-time to start the debugger before the first
  // statement, so this statement gets no INT 18h of its own.
  if (debugger_on()) {
    e_.emit_mov_ax_imm(line);
    mark_line(line);
  } else {
    e_.emit_mov_ax_imm(0);
  }
  e_.emit_service_call(SVC_PROGRAM_START);
  emit_statement_prologue(false, line, from_editor);
}

void CodeModel::emit_on_error_part() {
  if (!options_.on_error) return;
  // The open placeholder is closed before resume_site_ is reused. A statement at 0x40 records 0x40
  // and leaves its placeholder at 0x4A; if the next starts at 0x60, 0x60 is written there.
  if (resume_pending_) {
    assert(code_.holds(resume_site_, {0x00, 0x00}));
    code_.patch_word(resume_site_, code_.offset());
    resume_pending_ = false;
  }
  e_.emit_mov_mem_imm(data_header::kCurrentStatement, code_.offset());
  if (options_.resume_next) {
    e_.emit_bytes({0xC7, 0x06});
    e_.emit_word(data_header::kNextStatement);
    resume_site_ = code_.position();
    e_.emit_word(0);
    resume_pending_ = true;
  }
}

void CodeModel::emit_statement_prologue(bool executable, uint16_t line, bool from_editor) {
  statement_start_ = code_.offset();
  statement_mid_line_ = from_editor && int32_t(line) == last_line_;
  emit_on_error_part();
  if (from_editor && int32_t(line) != last_line_) {
    if (debugger_on() && executable) {
      mark_line(line);
      e_.emit_mov_mem_imm(data_header::kLine, line);
      e_.emit_int(kIntDebugger);
    } else if (options_.line_numbers) {
      e_.emit_mov_mem_imm(data_header::kLine, line);
    }
  }
  if (options_.events) e_.emit_int(kIntEvents);
  last_line_ = line;
}

void CodeModel::emit_line_record(uint16_t line, bool from_editor) {
  if (from_editor && (debugger_on() || options_.line_numbers)) e_.emit_mov_mem_imm(data_header::kLine, line);
}

void CodeModel::end_resume_chain() {
  if (!resume_pending_) return;
  assert(code_.holds(resume_site_, {0x00, 0x00}));
  code_.patch_word(resume_site_, code_.offset());
  resume_pending_ = false;
}

void CodeModel::patch_exit_jump() {
  // A DEF patches the jump before loading its result; patching again in end_procedure would make
  // the exit skip that load.
  if (!exit_pending_) return;
  j_.patch_jump(exit_jump_site_);
  exit_pending_ = false;
}

void CodeModel::emit_function_result(const SymbolRecord& function) {
  patch_exit_jump();
  uint16_t where = uint16_t(function.offset);
  switch (value_type(function.type)) {
    case TYPE_INTEGER:
      e_.emit_load_ax(VarOperand::absolute(where));
      break;
    case TYPE_DOUBLE:
      e_.emit_mov_ax_imm(where);
      e_.emit_push_real((function.type & SINGLE_FLAG) != 0, false);
      break;
    default:
      e_.emit_mov_ax_imm(where);
      e_.emit_service_call(SVC_PUSH_STRING);
      break;
  }
}

void CodeModel::end_procedure(uint16_t param_bytes) {
  patch_exit_jump();
  assert(code_.holds(frame_size_site_, {0x00, 0x00}));
  // The total is negative: reserving 2 and then 8 bytes gives -10, and ADD SP,0xFFF6 lowers SP by
  // 10.
  code_.patch_word(frame_size_site_, uint16_t(local_slots_));
  // MOV SP,BP; POP BP; ADD SP,4; RETF: the 4 drops the two words the head pushed before BP.
  e_.emit_bytes({0x89, 0xEC, 0x5D, 0x83, 0xC4, 0x04, 0xCA});
  e_.emit_word(param_bytes);
  code_.align_code();
}

void CodeModel::emit_range_check(uint16_t limit, bool array_parameter) {
  e_.emit_mov_dx_ax();
  if (array_parameter) {
    e_.emit_bytes({0x3B, 0x96});  // CMP DX,[BP+count]
  } else {
    e_.emit_bytes({0x81, 0xFA});  // CMP DX,imm16
  }
  e_.emit_word(limit);
  // JB skips ten bytes, three of MOV AX,1 and seven of the service call, so neither may change
  // length.
  e_.emit_bytes({0x72, 0x0A});  // unsigned: a position below 0 fails too
  e_.emit_mov_ax_imm(1);
  e_.emit_service_call(SVC_ERROR);
}

}  // namespace kvn
