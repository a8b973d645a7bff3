// The fixed shapes every compiled procedure shares: head and prologue,
// statement prologues, epilogue, the DEF result load and the array range
// check. The state kept between them (exit jump, frame-size immediate,
// RESUME NEXT placeholder, last line record) lives here, one object per
// compile.
#pragma once
#include <cstdint>

#include "codegen/code_buffer.h"
#include "codegen/emit.h"
#include "codegen/jumps.h"
#include "compiler/compile_options.h"

namespace kvn {

struct SymbolRecord;

class CodeModel {
 public:
  // `options` are the compile's copies, which metacommands switch for
  // stretches of source; they are read at every prologue.
  CodeModel(Emitter& emitter, Jumps& jumps, const CompileOptions& options)
      : e_(emitter), j_(jumps), code_(emitter.code()), options_(options) {}

  // Start of a compile: no pending placeholders, no line recorded yet.
  void reset();
  // Where line n's flag byte lies (line 1 at `linear`); 0 when there are
  // none (Debugger off). The Debugger prologue sets bit 0 of it.
  void set_line_flags(uint32_t linear, uint32_t count) {
    line_flags_ = linear;
    line_flag_count_ = count;
  }

  // At the paragraph-aligned start of every procedure (main included):
  // EB 06 90, 00 00, the exit jump placeholder, and the prologue. Resets the
  // local-slot counter.
  void emit_procedure_head();
  // The first executable statement outside procedures: remembers the
  // program entry, emits the head, the debugger line in AX, service 47 and
  // the non-executable statement prologue. `line` counts from 1.
  void begin_main_program(uint16_t line, bool from_editor = true);
  // Before every executable statement; `line` is the 1-based line on
  // which the statement begins, `from_editor` false for $INCLUDE lines.
  void emit_statement_prologue(bool executable, uint16_t line, bool from_editor = true);
  // The ON ERROR part alone (the main program's closing END sequence).
  void emit_on_error_part();
  // Where the last statement prologue began: a label stands there, so that
  // whatever jumps to it runs the statement's line record, debugger hook
  // and restart addresses as falling into it does.
  uint16_t statement_start() const { return statement_start_; }
  // Whether the last prologue's statement follows another on its line, so
  // that the prologue wrote no line record.
  bool statement_mid_line() const { return statement_mid_line_; }
  // A line record alone, for a label in the middle of a line: a jump to it
  // must not keep the line it came from.
  void emit_line_record(uint16_t line, bool from_editor = true);

  // Ends a procedure body's RESUME NEXT chain here, where the procedure
  // leaves: the body's last statement continues by leaving, not at an
  // offset of whatever procedure comes next in another code segment.
  void end_resume_chain();
  // Patches the exit jump to here (a DEF does this before its result).
  void patch_exit_jump();
  // A DEF's exit: exit jump to here, then its value loaded where
  // expressions expect it.
  void emit_function_result(const SymbolRecord& function);
  // Exit jump (unless already patched), frame size, epilogue ending in
  // RETF param_bytes, align_code.
  void end_procedure(uint16_t param_bytes);

  // Negative total of the current procedure's local slots; the frame size
  // that end_procedure writes into the prologue.
  int16_t local_slots() const { return local_slots_; }
  void set_local_slots(int16_t v) { local_slots_ = v; }
  // Takes a local slot of `size` bytes and returns its BP offset.
  int16_t reserve_local(uint16_t size) {
    local_slots_ = int16_t(local_slots_ - size);
    return local_slots_;
  }

  // Range check on the element position in AX: `limit` is the byte limit
  // of an ordinary array, or for an array parameter the BP displacement of
  // the element count its caller passed.
  void emit_range_check(uint16_t limit, bool array_parameter);

  bool has_main_program() const { return has_main_; }
  CodePosition program_entry() const { return program_entry_; }
  // Head of the procedure being compiled.
  CodePosition procedure_start() const { return procedure_start_; }

 private:
  bool debugger_on() const { return options_.debugger != 0; }
  void mark_line(uint16_t line);

  Emitter& e_;
  Jumps& j_;
  CodeBuffer& code_;
  const CompileOptions& options_;

  CodePosition procedure_start_;
  CodePosition frame_size_site_;
  CodePosition exit_jump_site_;
  bool exit_pending_ = false;
  CodePosition resume_site_;
  bool resume_pending_ = false;
  int32_t last_line_ = -1;
  uint16_t statement_start_ = 0;
  bool statement_mid_line_ = false;
  int16_t local_slots_ = 0;
  bool has_main_ = false;
  CodePosition program_entry_;
  uint32_t line_flags_ = 0;
  uint32_t line_flag_count_ = 0;
};

}  // namespace kvn
