// SUB and DEF FN definitions (with EXTERNAL machine-code modules), EXIT
// SUB/EXIT DEF and INLINE.
#include <cmath>

#include "compiler/statement_support.h"
#include "compiler/statements.h"

namespace kvn {

namespace {

constexpr int kMaxFileName = 80;

// A SUB record that loaded its own module is marked here, so that a later
// EXTERNAL "" can find the previous module by walking the symbols in
// creation order; the mark resets with the table at every compile.
constexpr int16_t kLoadedModuleMark = 1;

// A real constant's integer value in 16 bits, as a conversion of a
// constant keeps it; a value beyond any integer gives 0.
uint16_t low_word(double v) {
  if (!std::isfinite(v)) return 0;
  double t = std::fmod(std::trunc(v), 65536.0);
  if (t < 0) t += 65536.0;
  return uint16_t(t);
}

uint16_t parameter_size(const SymbolRecord& p) {
  return (p.type & SYM_ARRAY_PARAM) ? uint16_t(4 + 4 * p.dims) : 2;
}

bool previous_module(Compiler& c, uint16_t& segment) {
  bool found = false;
  for (SymbolRecord* r = c.symbols.list_head(); r; r = r->list_next) {
    if ((r->is_sub() || r->is_function()) && r->second_offset == kLoadedModuleMark) {
      segment = r->proc_segment;
      found = true;
    }
  }
  return found;
}

// One parameter of a header; the name has just been read.
SymbolRecord* read_parameter(Compiler& c) {
  CurrentIdent id = c.lexer.ident();
  if (c.symbols.find_exact(id) || (id.bare && c.symbols.find_bare(id.name, id.length))) c.error(ERR_VARIABLE_TWICE);
  SymbolRecord* p = c.symbols.create(id);
  TokenCode t = c.lexer.next_token();
  if (t == TOK_LPAREN) {
    if (c.lexer.next_token() != TOK_NUMBER) c.error(ERR_OUT_OF_RANGE);
    const LiteralValue& v = c.lexer.literal();
    if (v.is_floating || !(v.value >= 1 && v.value <= kMaxDims)) c.error(ERR_OUT_OF_RANGE);
    p->dims = uint16_t(v.value);
    p->type = uint16_t(p->type | SYM_ARRAY_PARAM);
    c.expect(TOK_RPAREN, ERR_CLOSE_PAREN_EXPECTED);
    t = c.lexer.next_token();
  }
  if (t == TOK_AS) {
    compile_as_type(c, *p, id.bare != 0);
  } else {
    c.lexer.push_back_token(t);
  }
  c.symbols.allocate_storage(*p);
  return p;
}

// The parameter list up to its end; returns the token after the list.
TokenCode read_parameter_list(Compiler& c, SymbolRecord& proc, bool sub) {
  TokenCode t = c.lexer.next_token();
  bool parenthesised = t == TOK_LPAREN;
  if (!parenthesised) {
    if (!sub) {
      if (t == TOK_AS || t == TOK_EXTERNAL || t == TOK_EOS) return t;
      c.error(ERR_OPEN_PAREN_EXPECTED);
    }
    if (t == TOK_EOS || t == TOK_STATIC || t == TOK_EXTERNAL) return t;
    c.lexer.push_back_token(t);
  }
  for (;;) {
    if (c.lexer.next_token() != TOK_IDENT) c.error(ERR_VARIABLE_EXPECTED);
    // A record has room for eight parameter references.
    if (proc.param_count == kMaxParams) c.error(ERR_OUT_OF_RANGE);
    proc.params[proc.param_count] = read_parameter(c);
    ++proc.param_count;
    t = c.lexer.next_token();
    if (t == TOK_COMMA) continue;
    if (t == TOK_RPAREN) return c.lexer.next_token();
    if (t == TOK_STATIC || t == TOK_EXTERNAL) return t;
    if (sub && t == TOK_EOS) return t;
    c.error(ERR_COMMA_EXPECTED);
  }
}

// EXTERNAL "file" [entry]: the module's code instead of a body.
void compile_external(Compiler& c, SymbolRecord& proc) {
  int column = c.lexer.token_column();
  if (c.lexer.next_token() != TOK_QUOTE) c.error(ERR_FILE_NAME_EXPECTED);
  char name[kMaxFileName + 1];
  int n = read_quoted_name(c, name, kMaxFileName);
  if (n > kMaxFileName) c.errors.raise_at(ERR_FILE_NOT_AVAILABLE, column);
  if (n > 0) {
    if (load_code_file(c, name, column) == 0) {
      // An empty module still needs a paragraph of its own, or the next
      // procedure would share its segment and run in its place; a RETF
      // there makes a call of it return.
      c.emitter.emit_byte(0xCB);
    }
    proc.second_offset = kLoadedModuleMark;
  } else {
    uint16_t segment = 0;
    if (!previous_module(c, segment)) c.error(ERR_NO_EXTERNAL_SUB);
    proc.proc_segment = segment;
  }
  TokenCode t = c.lexer.next_token();
  if (t == TOK_NUMBER) {
    const LiteralValue& v = c.lexer.literal();
    if (!(v.value >= 0 && v.value <= 65535)) c.error(ERR_OUT_OF_RANGE);
    proc.proc_entry = uint16_t(v.value);
    t = c.lexer.next_token();
  }
  if (t != TOK_EOS) c.error(ERR_EXTRA_CHARACTERS);
  c.lexer.push_back_token(t);
  c.code.align_code();
}

// End of a body: unresolved references of the procedure are reported once
// and retired, so that no label of a later procedure or of the main program
// patches code in this one.
void close_procedure_labels(Compiler& c) {
  for (LabelRecord* l = c.symbols.labels(); l; l = l->link) {
    if (l->kind != LBL_PENDING) continue;
    c.errors.record(ERR_UNRESOLVED_LABEL, l->line, l->column);
    l->kind = LBL_DONE;
  }
  c.symbols.forget_procedure_labels();
}

// A fixed-length result (AS STRING * n) lives in the data area, not in a
// string slot: its offset taken for a descriptor number would push some
// other variable's string.
void emit_result(Compiler& c, const SymbolRecord& proc) {
  if (!proc.fixed_length) {
    c.model.emit_function_result(proc);
    return;
  }
  c.model.patch_exit_jump();
  load_ax(c, uint16_t(proc.offset));
  c.emitter.emit_mov_cx_imm(proc.fixed_length);
  call_service(c, SVC_PUSH_FIXED_STRING);
}

void finish_definition(Compiler& c, SymbolRecord& proc, bool sub) {
  c.symbols.hide_procedure_symbols();
  if (sub) proc.type = TYPE_SUB;
  else proc.type = uint16_t(proc.type | SYM_FUNCTION);
  c.state.last_statement = TOK_DEF;
  c.symbols.set_storage_class(SC_GLOBAL);
}

void compile_definition(Compiler& c, bool sub) {
  if (c.lexer.next_token() != TOK_IDENT) c.error(ERR_VARIABLE_EXPECTED);
  CurrentIdent id = c.lexer.ident();
  if (sub) id.bare = 1;
  c.symbols.set_storage_class(SC_GLOBAL);
  SymbolRecord* proc = c.symbols.create(id);
  c.symbols.set_storage_class(SC_PARAM);
  c.symbols.set_frame_offset(0);
  TokenCode t = read_parameter_list(c, *proc, sub);
  if (!sub && t == TOK_AS) {
    compile_as_type(c, *proc, id.bare != 0);
    t = c.lexer.next_token();
  }
  c.symbols.set_storage_class(SC_GLOBAL);
  c.symbols.allocate_storage(*proc);
  c.code.align_code();
  proc->proc_segment = c.code.segment_offset();
  proc->proc_entry = 0;
  uint16_t param_bytes = 0;
  for (int i = proc->param_count - 1; i >= 0; --i) {
    SymbolRecord* p = proc->params[i];
    p->offset = int16_t(10 + param_bytes);
    param_bytes = uint16_t(param_bytes + parameter_size(*p));
  }
  if (t == TOK_EXTERNAL) {
    compile_external(c, *proc);
    finish_definition(c, *proc, sub);
    return;
  }
  if (sub && t == TOK_STATIC) t = c.lexer.next_token();
  if (t != TOK_EOS) c.error(ERR_EXTRA_CHARACTERS);

  c.model.emit_procedure_head();
  c.symbols.set_frame_offset(0);
  c.symbols.set_storage_class(SC_STATIC);
  c.line_loop();
  TokenCode last = c.state.last_statement;
  bool ended = last == (sub ? TOK_END_SUB : TOK_END_DEF);
  close_procedure_labels(c);
  // A loop left open in a body could only be closed from another code
  // segment, where its jumps would land on foreign offsets.
  c.check_open_loops();
  c.loops.clear();
  c.model.end_resume_chain();
  if (!sub) emit_result(c, *proc);
  if (c.symbols.frame_offset() < c.model.local_slots()) c.model.set_local_slots(c.symbols.frame_offset());
  c.model.end_procedure(param_bytes);
  finish_definition(c, *proc, sub);
  if (!ended && !c.fatal()) {
    // At the end of the source the error stands on the last line.
    if (last != TOK_END_SUB && last != TOK_END_DEF) c.lexer.set_token_column(0);
    c.error(ERR_SUB_PROGRAM);
  }
}

// Clears the inside-procedure flag however the definition ends.
struct ProcedureScope {
  explicit ProcedureScope(Compiler& c) : c_(c) { c_.state.in_procedure = true; }
  ~ProcedureScope() { c_.state.in_procedure = false; }
  Compiler& c_;
};

void compile_procedure_gate(Compiler& c, TokenCode first) {
  if (c.state.phase == CompilePhase::MainOpen) {
    c.state.phase = CompilePhase::MainClosed;
    c.close_main_program();
    c.check_open_loops();
    // Reported once here; they cannot be closed any more.
    c.loops.clear();
  }
  // Definitions do not nest: one inside a body is refused even before the
  // body's first executable statement.
  if (c.state.statement_seen || c.state.in_procedure) c.error(ERR_DEF_AFTER_START);
  {
    ProcedureScope scope(c);
    compile_definition(c, first == TOK_SUB);
  }
  c.state.statement_seen = false;
}

void compile_exit_procedure_statement(Compiler& c, TokenCode) {
  if (!c.state.in_procedure) c.error(ERR_OUTSIDE_MAIN);
  c.jumps.emit_exit_procedure();
}

// INLINE: bytes and words of machine code, or a file of it.
void compile_inline_statement(Compiler& c, TokenCode) {
  for (;;) {
    int size = 0;  // 0 by value, 1 byte, 2 word
    TokenCode t = c.lexer.next_token();
    if (t == TOK_LT) {
      size = 1;
      t = c.lexer.next_token();
    } else if (t == TOK_GT) {
      size = 2;
      t = c.lexer.next_token();
    }
    if (t == TOK_QUOTE) {
      int column = c.lexer.token_column();
      char name[kMaxFileName + 1];
      int n = read_quoted_name(c, name, kMaxFileName);
      if (n == 0 || n > kMaxFileName) c.errors.raise_at(ERR_FILE_NOT_AVAILABLE, column);
      load_code_file(c, name, column);
    } else {
      c.expr.reset_pool();
      int column = c.lexer.token_column();
      Node* n;
      SymbolRecord* known = t == TOK_IDENT ? c.symbols.find_exact(c.lexer.ident()) : nullptr;
      if (known && known->is_sub()) c.errors.raise_at(ERR_CONSTANT_EXPECTED, column);
      if (t == TOK_IDENT && !(known && known->is_const())) {
        n = c.expr.parse_variable_reference(true);
      } else {
        c.lexer.push_back_token(t);
        n = c.expr.parse_expression();
      }
      uint16_t value;
      bool is_byte;
      if (n->is_constant()) {
        value = n->type == TYPE_INTEGER ? uint16_t(n->int_value) : low_word(n->real_value);
        is_byte = value <= 255;
      } else if (n->kind == NODE_VARIABLE && n->subscript_count == 0) {
        value = uint16_t(n->symbol->offset);
        is_byte = false;
      } else if (n->kind == NODE_WHOLE_ARRAY) {
        value = uint16_t(n->symbol->offset);
        is_byte = false;
      } else if (n->kind == NODE_VARIABLE) {
        c.errors.raise_at(ERR_ARRAY_NOT_VALID, column);
      } else {
        c.errors.raise_at(ERR_CONSTANT_EXPECTED, column);
      }
      if (size == 1 || (size == 0 && is_byte)) c.emitter.emit_byte(uint8_t(value));
      else c.emitter.emit_word(value);
    }
    TokenCode sep = c.lexer.next_token();
    if (sep == TOK_COMMA) continue;
    if (is_statement_end(sep)) {
      c.lexer.push_back_token(sep);
      return;
    }
    c.error(ERR_COMMA_EXPECTED);
  }
}

}  // namespace

void install_procedure_statements(Compiler& c) {
  c.set_statement_compiler(TOK_DEF, compile_procedure_gate);
  c.set_statement_compiler(TOK_SUB, compile_procedure_gate);
  c.set_statement_compiler(TOK_EXIT_DEF, compile_exit_procedure_statement);
  c.set_statement_compiler(TOK_EXIT_SUB, compile_exit_procedure_statement);
  c.set_statement_compiler(TOK_INLINE, compile_inline_statement);
}

}  // namespace kvn
