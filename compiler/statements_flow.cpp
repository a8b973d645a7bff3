// Assignment, labels, END, jumps, IF, and the three loops.
#include <cstring>

#include "codegen/services.h"
#include "compiler/compiler.h"

namespace kvn {

namespace {

// Real operands of the loop shapes: loads, stores and constants through
// the real stack, with the service that fits the variable's storage.
void push_real_variable(Compiler& c, const SymbolRecord& v) {
  // A local is named by its frame offset in AX and needs services of its own; an offset of -8
  // travels as 0xFFF8. Other storage classes pass an address.
  bool single = (v.type & SINGLE_FLAG) != 0;
  if (v.storage_class == SC_LOCAL) {
    c.emitter.emit_mov_ax_imm(uint16_t(v.offset));
    c.emitter.emit_service_call(single ? SVC_PUSH_LOCAL_SINGLE : SVC_PUSH_LOCAL_DOUBLE);
    return;
  }
  c.emitter.emit_address(operand_of(v));
  c.emitter.emit_service_call(single ? SVC_PUSH_SINGLE : SVC_PUSH_DOUBLE);
}

void push_real_temp(Compiler& c, uint16_t addr) {
  c.emitter.emit_mov_ax_imm(addr);
  c.emitter.emit_service_call(SVC_PUSH_DOUBLE);
}

// The destination address goes on the machine stack before the value is
// computed; pop_real_into then stores the real-stack top there.
void push_real_destination(Compiler& c, const SymbolRecord& v) {
  // A local's frame offset takes the place of an address here, so pop_real_into must be given the
  // same variable to pick the matching service.
  if (v.storage_class == SC_LOCAL) c.emitter.emit_mov_ax_imm(uint16_t(v.offset));
  else c.emitter.emit_address(operand_of(v));
  c.emitter.emit_push_ax();
}

void pop_real_into(Compiler& c, const SymbolRecord& v) {
  bool single = (v.type & SINGLE_FLAG) != 0;
  if (v.storage_class == SC_LOCAL)
    c.emitter.emit_service_call(single ? SVC_POP_LOCAL_SINGLE : SVC_POP_LOCAL_DOUBLE);
  else
    c.emitter.emit_service_call(single ? SVC_POP_SINGLE : SVC_POP_DOUBLE);
}

void store_real_temp(Compiler& c, uint16_t addr) {
  c.emitter.emit_mov_ax_imm(addr);
  c.emitter.emit_push_ax();
  c.emitter.emit_service_call(SVC_POP_DOUBLE);
}

void push_real_constant(Compiler& c, double v) {
  // The constant is inline data: a length byte and eight value bytes follow the call. They are
  // copied as the host stores a double; on a little-endian host 1.0 gives six zero bytes, then F0
  // 3F.
  c.emitter.emit_service_call(SVC_PUSH_REAL_CONST);
  c.emitter.emit_byte(8);
  uint8_t bytes[8];
  std::memcpy(bytes, &v, 8);
  for (uint8_t b : bytes) c.emitter.emit_byte(b);
}

// A forward conditional jump whose displacement is patched later.
CodePosition emit_forward_cond(Compiler& c, TokenCode relation) {
  CodePosition site = c.code.position();
  c.emitter.emit_byte(condition_opcode(relation));
  // A one-byte displacement reaches at most 127 bytes ahead, which suits jumps over the short
  // fixed sequences below but not over a user's statements.
  c.emitter.emit_byte(0);
  return site;
}

struct NestingGuard {
  explicit NestingGuard(Compiler& c) : c_(c) {
    if (++c_.statement_nesting > Compiler::kMaxStatementNesting) {
      // Taken back before the error because a destructor does not run for an object whose
      // constructor did not finish; the level would stay counted.
      --c_.statement_nesting;
      c_.error(ERR_MEMORY_OVERFLOW);
    }
  }
  ~NestingGuard() { --c_.statement_nesting; }
  Compiler& c_;
};

}  // namespace

// Assignment, label definition or SUB call ---------------------------------

void compile_assignment_statement(Compiler& c, TokenCode first) {
  TokenCode t = c.lexer.next_token();
  if (t != TOK_IDENT) c.error(ERR_VARIABLE_EXPECTED);
  // A SUB's name has to be recognised before the colon test, or a call followed by a colon would
  // be taken for a label definition.
  if (c.lexer.ident().type == TYPE_SUB) {
    if (SymbolRecord* sub = c.symbols.find_bare(c.lexer.ident().name, c.lexer.ident().length)) {
      if (sub->is_sub()) {
        c.expr.compile_sub_call(*sub);
        return;
      }
    }
  }
  int column = c.lexer.token_column();
  TokenCode n = c.lexer.next_token();
  if (n == TOK_COLON) {
    c.lexer.set_token_column(column);
    c.define_label(TOK_IDENT);
    return;
  }
  c.lexer.push_back_token(n);
  c.lexer.push_back_token(TOK_IDENT);
  AssignKind kind = first == TOK_LSET ? AssignKind::Lset : first == TOK_RSET ? AssignKind::Rset : AssignKind::Let;
  c.expr.compile_assignment(kind);
}

void compile_number_statement(Compiler& c, TokenCode) {
  int ch = c.lexer.next_char();
  if (ch == '$') {
    c.compile_metacommand();
    return;
  }
  c.lexer.push_back_char(ch);
  c.define_label(TOK_NUMBER);
}

void compile_end_statement(Compiler& c, TokenCode) { c.emitter.emit_service_call(SVC_END); }

// Jumps ----------------------------------------------------------------------

void compile_goto_statement(Compiler& c, TokenCode) { c.reference_label(REF_JUMP); }

// GOSUB takes a list: GOSUB 100, 200 emits a marker and a call for each target, so 200 is called
// after 100 has returned.
void compile_gosub_statement(Compiler& c, TokenCode) {
  for (;;) {
    c.jumps.emit_gosub_marker();
    c.reference_label(REF_CALL);
    TokenCode t = c.lexer.next_token();
    if (t != TOK_COMMA) {
      c.lexer.push_back_token(t);
      return;
    }
  }
}

void compile_return_statement(Compiler& c, TokenCode) {
  // Only peeked, since reference_label reads the target itself. With a target, the return sequence
  // is followed by a jump to it, hence the different argument to emit_return.
  TokenCode t = c.lexer.peek_token();
  if (t == TOK_IDENT || t == TOK_NUMBER) {
    c.jumps.emit_return(false);
    c.reference_label(REF_JUMP);
  } else {
    c.jumps.emit_return(true);
  }
}

void compile_on_statement(Compiler& c, TokenCode first) {
  TokenCode t = c.lexer.next_token();
  if (t == TOK_ERROR || t == TOK_END) {
    StatementCompiler fn = t == TOK_ERROR ? c.on_error_statement : c.on_end_statement;
    if (!fn) c.error(ERR_SYNTAX);
    fn(c, first);
    return;
  }
  c.lexer.push_back_token(t);
  c.expr.compile_expression(TYPE_INTEGER);
  // The label table lies inside the code, so a jump carries execution over it to the dispatch. ON
  // K GOTO 10, 20, 30 gives: K into AX, jump, three words, dispatch with count 3 and the table's
  // offset. That offset is taken after the jump is emitted, or it would point at the jump.
  CodePosition over = c.jumps.emit_jump_placeholder();
  uint16_t table = c.code.offset();
  TokenCode kind = c.lexer.next_token();
  if (kind != TOK_GOTO && kind != TOK_GOSUB) c.error(ERR_SYNTAX);
  uint16_t count = 0;
  for (;;) {
    c.reference_label(REF_WORD);
    ++count;
    TokenCode n = c.lexer.next_token();
    if (n != TOK_COMMA) {
      c.lexer.push_back_token(n);
      break;
    }
  }
  c.jumps.patch_jump(over);
  c.jumps.emit_on_dispatch(kind == TOK_GOSUB, count, table);
}

// IF ---------------------------------------------------------------------------

namespace {

// Statements of a THEN or ELSE part of a single-line IF. Returns the token
// that ended the part (ELSE or TOK_EOS) and whether its last statement was a
// GOTO, written out or as a bare line number: nothing after it runs, so no
// jump over the ELSE part is needed.
TokenCode compile_if_part(Compiler& c, bool else_part, bool& last_was_goto) {
  for (;;) {
    TokenCode t = c.lexer.next_token();
    if (t == TOK_EOS || t == TOK_COLON) c.error(ERR_STATEMENT_ENDS);
    if (t == TOK_NUMBER) {
      c.lexer.push_back_token(t);
      c.reference_label(REF_JUMP);
      last_was_goto = true;
    } else {
      c.state.last_statement = t;
      c.compile_statement(t);
      last_was_goto = t == TOK_GOTO;
    }
    TokenCode n = c.lexer.next_token();
    if (n == TOK_COLON) continue;
    if (n == TOK_EOS) return n;
    // An ELSE goes to the nearest open IF: in IF A THEN IF B THEN X ELSE Y the inner IF takes it.
    // Inside an ELSE part a further ELSE runs on to the error.
    if (n == TOK_ELSE && !else_part) return n;
    c.error(ERR_COMMA_EXPECTED);
  }
}

// The source ended inside a block IF: reported at the end, column 0.
[[noreturn]] void block_if_unterminated(Compiler& c) {
  c.lexer.set_token_column(0);
  c.error(ERR_END_OF_FILE);
}

// The jumps to the end of a block IF's chain, patched to here.
void patch_chain_exits(Compiler& c, size_t first) {
  // Nested block IFs share the list as a stack; each block notes its size on entry and patches
  // only what was added since.
  for (size_t i = first; i < c.if_chain_exits.size(); ++i) c.jumps.patch_jump(c.if_chain_exits[i]);
  c.if_chain_exits.resize(first);
}

void compile_single_line_if(Compiler& c, CodePosition false_jump);

// Lines of a block IF up to END IF; ELSE and ELSEIF are handled here. An
// ELSEIF continues the same loop rather than nesting a new IF, so a long
// flat chain is not taken for deep nesting; its jumps to the end all land
// after the chain, as they would through nested IFs.
void compile_if_block(Compiler& c, CodePosition false_jump) {
  size_t exits = c.if_chain_exits.size();
  for (;;) {
    if (!c.next_source_line()) block_if_unterminated(c);
    TokenCode t = c.lexer.next_token();
    if (t == TOK_ELSE) {
      // Statements after a block ELSE would never be compiled; they are
      // refused rather than dropped without a word.
      if (c.lexer.peek_token() != TOK_EOS) {
        c.lexer.next_token();
        c.error(ERR_EXTRA_CHARACTERS);
      }
      // The jump that ends the previous arm must be emitted before false_jump is patched; the
      // other way round, a false condition would land on that jump and miss the ELSE part.
      CodePosition to_end = c.jumps.emit_jump_placeholder();
      c.jumps.patch_jump(false_jump);
      for (;;) {
        if (!c.next_source_line()) block_if_unterminated(c);
        TokenCode u = c.lexer.next_token();
        if (u == TOK_END_IF) {
          c.jumps.patch_jump(to_end);
          patch_chain_exits(c, exits);
          c.state.last_statement = u;
          return;
        }
        c.lexer.push_back_token(u);
        c.compile_line();
      }
    }
    if (t == TOK_ELSEIF) {
      // An arm followed by an ELSEIF leaves one exit here. For IF A, ELSEIF B, ELSEIF C, END IF
      // the list gets two jumps, while false_jump is renewed with each condition and C's lands at
      // END IF.
      c.if_chain_exits.push_back(c.jumps.emit_jump_placeholder());
      c.jumps.patch_jump(false_jump);
      c.expr.compile_condition();
      c.expect(TOK_THEN, ERR_SYNTAX);
      false_jump = c.jumps.emit_jump_if_false();
      if (c.lexer.peek_token() == TOK_EOS) continue;
      // Statements after THEN on the same line end the chain with that line, its ELSE part
      // included; no END IF is read.
      compile_single_line_if(c, false_jump);
      patch_chain_exits(c, exits);
      return;
    }
    if (t == TOK_END_IF) {
      c.jumps.patch_jump(false_jump);
      patch_chain_exits(c, exits);
      c.state.last_statement = t;
      return;
    }
    c.lexer.push_back_token(t);
    c.compile_line();
  }
}

// THEN with statements on the same line, and its ELSE part.
void compile_single_line_if(Compiler& c, CodePosition false_jump) {
  bool last_was_goto = false;
  TokenCode end = compile_if_part(c, false, last_was_goto);
  if (end != TOK_ELSE) {
    c.jumps.patch_jump(false_jump);
    // compile_if_part consumed the end token; given back, it also ends an enclosing single-line
    // IF.
    c.lexer.push_back_token(TOK_EOS);
    return;
  }
  // Decided now because compiling the ELSE part overwrites last_was_goto.
  bool jump_over = !last_was_goto;
  CodePosition over;
  if (jump_over) over = c.jumps.emit_jump_placeholder();
  c.jumps.patch_jump(false_jump);
  compile_if_part(c, true, last_was_goto);
  if (jump_over) c.jumps.patch_jump(over);
  c.lexer.push_back_token(TOK_EOS);
}

}  // namespace

void compile_if_statement(Compiler& c, TokenCode) {
  // Lives until the IF is fully compiled, so IFs inside a block count as deeper levels while ones
  // that follow it do not.
  NestingGuard guard(c);
  c.expr.compile_condition();
  c.expect(TOK_THEN, ERR_SYNTAX);
  CodePosition false_jump = c.jumps.emit_jump_if_false();
  if (c.lexer.peek_token() == TOK_EOS) {
    compile_if_block(c, false_jump);
    return;
  }
  compile_single_line_if(c, false_jump);
}

// FOR ---------------------------------------------------------------------------

void compile_for_statement(Compiler& c, TokenCode) {
  // The generated order is: assign, limit, step, jump to the body, then the increment and test
  // that NEXT jumps back to. The body is entered without a test, so FOR I = 5 TO 1 runs it once.
  if (c.loops.fors.full()) c.error(ERR_TOO_MANY_FORS);
  if (c.lexer.next_token() != TOK_IDENT) c.error(ERR_VARIABLE_EXPECTED);
  if ((c.lexer.ident().type & 7) == TYPE_STRING) c.error(ERR_TYPE_MISMATCH);
  int var_column = c.lexer.token_column();
  TokenCode after = c.lexer.next_token();
  if (after == TOK_LPAREN) {
    c.lexer.set_token_column(var_column);
    c.error(ERR_ARRAY_NOT_VALID);
  }
  c.lexer.push_back_token(after);
  c.lexer.push_back_token(TOK_IDENT);
  c.expr.compile_assignment(AssignKind::Let);
  SymbolRecord* var = c.expr.last_target();
  if (!var || c.expr.last_target_subscripted() || var->dims != 0) c.error(ERR_ARRAY_NOT_VALID);
  bool integer = var->base_type() == TYPE_INTEGER;
  uint16_t temp_size = integer ? 2 : 8;
  // Limit and step are evaluated once, ahead of the loop. Their places take 2 bytes each for an
  // integer loop and 8 for a real one, even when the variable is a single.
  uint16_t limit_temp = c.symbols.next_data_offset(temp_size);
  uint16_t step_temp = c.symbols.next_data_offset(temp_size);
  c.expect(TOK_TO, ERR_SYNTAX);

  bool limit_constant = false;
  int16_t limit_value = 0;
  if (integer) {
    c.expr.reset_pool();
    Node* limit = c.expr.coerce(c.expr.parse_expression(), TYPE_INTEGER);
    if (limit->is_constant()) {
      limit_constant = true;
      limit_value = limit->int_value;
    } else {
      c.expr.generate(limit);
      c.emitter.emit_store_ax(VarOperand::absolute(limit_temp));
    }
  } else {
    c.expr.compile_expression(TYPE_DOUBLE);
    store_real_temp(c, limit_temp);
  }

  TokenCode s = c.lexer.next_token();
  bool has_step = s == TOK_STEP;
  if (has_step) {
    if (integer) {
      c.expr.compile_expression(TYPE_INTEGER);
      c.emitter.emit_store_ax(VarOperand::absolute(step_temp));
    } else {
      c.expr.compile_expression(TYPE_DOUBLE);
      store_real_temp(c, step_temp);
    }
  } else {
    c.lexer.push_back_token(s);
  }

  CodePosition entry = c.jumps.emit_jump_placeholder();
  ForFrame f;
  f.increment = c.code.offset();
  f.no_step = !has_step;
  f.variable = var;
  VarOperand v = operand_of(*var);
  // The integer no-STEP shape compares the value it has just stored, still
  // in AX; every other test loads the variable first.
  auto compare_limit = [&](bool load) {
    if (integer) {
      if (load) c.emitter.emit_load_ax(v);
      if (limit_constant) c.emitter.emit_op_immediate(IntOp::kCmp, uint16_t(limit_value));
      else c.emitter.emit_op_memory(IntOp::kCmp, VarOperand::absolute(limit_temp));
    } else {
      push_real_variable(c, *var);
      push_real_temp(c, limit_temp);
      c.emitter.emit_service_call(SVC_REAL_COMPARE);
    }
  };
  if (!has_step) {
    if (integer) {
      c.emitter.emit_load_ax(v);
      c.emitter.emit_add_immediate(1);
      c.emitter.emit_store_ax(v);
    } else {
      push_real_destination(c, *var);
      push_real_variable(c, *var);
      push_real_constant(c, 1.0);
      c.emitter.emit_service_call(SVC_REAL_ADD);
      pop_real_into(c, *var);
    }
    compare_limit(!integer);
    c.jumps.emit_skip_jump(TOK_LE);
    f.first_exit = c.jumps.emit_jump_placeholder();
  } else {
    CodePosition to_down;
    if (integer) {
      c.emitter.emit_load_ax(VarOperand::absolute(step_temp));
      c.emitter.emit_add_memory_ax(v);
      c.emitter.emit_test_ax();
    } else {
      push_real_destination(c, *var);
      push_real_variable(c, *var);
      push_real_temp(c, step_temp);
      c.emitter.emit_service_call(SVC_REAL_ADD);
      pop_real_into(c, *var);
      push_real_temp(c, step_temp);
      push_real_constant(c, 0.0);
      c.emitter.emit_service_call(SVC_REAL_COMPARE);
    }
    // The step's sign is known only at run time, so both tests are generated and the sign picks
    // one: above zero the loop goes on while the variable is <= the limit, otherwise while it is
    // >= the limit. FOR I = 10 TO 1 STEP -4 runs with 10, 6 and 2, then leaves at -2. A step of 0
    // takes the downward test.
    to_down = emit_forward_cond(c, TOK_LE);
    compare_limit(true);
    CodePosition to_body = emit_forward_cond(c, TOK_LE);
    f.first_exit = c.jumps.emit_jump_placeholder();
    c.jumps.patch_cond_jump(to_down, TOK_LE);
    compare_limit(true);
    c.jumps.emit_skip_jump(TOK_GE);
    f.second_exit = c.jumps.emit_jump_placeholder();
    c.jumps.patch_cond_jump(to_body, TOK_LE);
  }
  c.jumps.patch_jump(entry);
  c.loops.fors.push(f);
}

void compile_next_statement(Compiler& c, TokenCode) {
  for (;;) {
    TokenCode t = c.lexer.next_token();
    bool named = t == TOK_IDENT;
    if (!named) c.lexer.push_back_token(t);
    if (c.loops.fors.empty()) c.error(ERR_NEXT_WITHOUT_FOR);
    ForFrame f = c.loops.fors.pop();
    if (named && c.symbols.find_exact(c.lexer.ident()) != f.variable) c.error(ERR_NEXT_WITHOUT_FOR);
    c.jumps.emit_jump(f.increment);
    // Patched after the jump back is emitted, so that the exits land behind it. Only the STEP
    // shape has set second_exit.
    c.jumps.patch_jump(f.first_exit);
    if (!f.no_step) c.jumps.patch_jump(f.second_exit);
    if (!named) return;
    TokenCode n = c.lexer.next_token();
    if (n != TOK_COMMA) {
      c.lexer.push_back_token(n);
      return;
    }
  }
}

void compile_exit_for_statement(Compiler& c, TokenCode) {
  if (c.loops.fors.empty()) c.error(ERR_NEXT_WITHOUT_FOR);
  // Goes to the exit jump already standing in the loop head, which NEXT will patch, so EXIT FOR
  // needs no patch list of its own. Both loop shapes have a first_exit.
  c.jumps.emit_jump(c.loops.fors.top().first_exit.offset);
}

// WHILE -------------------------------------------------------------------------

void compile_while_statement(Compiler& c, TokenCode) {
  if (c.loops.whiles.full()) c.error(ERR_TOO_MANY_WHILES);
  WhileFrame f;
  // WEND comes back through the prologue, so the condition is evaluated
  // on the WHILE's own line and restart addresses.
  f.top = c.model.statement_start();
  uint16_t type = c.expr.compile_expression(TYPE_NUMERIC);
  if (type == TYPE_STRING) c.error(ERR_TYPE_MISMATCH);
  if (type == TYPE_INTEGER) {
    c.emitter.emit_test_ax();
  } else {
    push_real_constant(c, 0.0);
    c.emitter.emit_service_call(SVC_REAL_COMPARE);
  }
  // A nonzero condition skips the exit jump and falls into the body, whichever branch above set
  // the flags.
  c.jumps.emit_skip_jump(TOK_NE);
  f.exit = c.jumps.emit_jump_placeholder();
  c.loops.whiles.push(f);
}

void compile_wend_statement(Compiler& c, TokenCode) {
  if (c.loops.whiles.empty()) c.error(ERR_WEND_WITHOUT_WHILE);
  WhileFrame f = c.loops.whiles.pop();
  // Must come before the exit is patched; otherwise a false condition would land on this jump and
  // the loop would never end.
  c.jumps.emit_jump(f.top);
  c.jumps.patch_jump(f.exit);
}

void compile_exit_while_statement(Compiler& c, TokenCode) {
  if (c.loops.whiles.empty()) c.error(ERR_WEND_WITHOUT_WHILE);
  c.jumps.emit_jump(c.loops.whiles.top().exit.offset);
}

// DO ----------------------------------------------------------------------------

void compile_do_statement(Compiler& c, TokenCode) {
  if (c.loops.dos.full()) c.error(ERR_TOO_MANY_DOS);
  DoFrame f;
  TokenCode t = c.lexer.peek_token();
  CodePosition to_body;
  if (t == TOK_EOS || t == TOK_COLON) {
    // A plain DO is a jump to the body followed by the exit jump. LOOP returns to the first, and
    // EXIT DO finds the second at a known place ahead of the body.
    f.loop_back = c.code.offset();
    to_body = c.jumps.emit_jump_placeholder();
  } else {
    c.expr.compile_expression(TYPE_INTEGER);
    c.expect(TOK_TIMES, ERR_SYNTAX);
    // The counter takes a new 2-byte frame slot, so nested counted loops do not share one; from a
    // frame offset of -4 the slot is -6.
    int16_t slot = int16_t(c.symbols.frame_offset() - 2);
    c.symbols.set_frame_offset(slot);
    VarOperand counter = VarOperand::frame(slot);
    c.emitter.emit_store_ax(counter);
    c.emitter.emit_test_ax();
    // A count of zero skips the body altogether. With 3 the body runs once, then loop_back counts
    // down to 2 and 1 for two more passes, and at 0 falls through to the exit jump.
    CodePosition skip = emit_forward_cond(c, TOK_EQ);
    to_body = c.jumps.emit_jump_placeholder();
    f.loop_back = c.code.offset();
    c.emitter.emit_dec_memory(counter);
    c.jumps.emit_cond_jump(TOK_NE, to_body.offset);
    c.jumps.patch_cond_jump(skip, TOK_EQ);
  }
  f.exit = c.jumps.emit_jump_placeholder();
  c.jumps.patch_jump(to_body);
  c.loops.dos.push(f);
}

void compile_loop_statement(Compiler& c, TokenCode) {
  if (c.loops.dos.empty()) c.error(ERR_TOO_MANY_DOS);
  TokenCode t = c.lexer.next_token();
  DoFrame& f = c.loops.dos.top();
  if (t == TOK_WHILE || t == TOK_UNTIL) {
    c.expr.compile_condition();
    // The jump being skipped is the one back to the top: WHILE skips it when the condition is
    // zero, UNTIL when it is nonzero.
    c.jumps.emit_skip_jump(t == TOK_WHILE ? TOK_EQ : TOK_NE);
  } else if (t == TOK_EOS || t == TOK_COLON) {
    c.lexer.push_back_token(t);
  } else {
    c.error(ERR_INTERNAL_3);
  }
  c.jumps.emit_jump(f.loop_back);
  DoFrame done = c.loops.dos.pop();
  c.jumps.patch_jump(done.exit);
}

void compile_exit_do_statement(Compiler& c, TokenCode) {
  if (c.loops.dos.empty()) c.error(ERR_TOO_MANY_DOS);
  c.jumps.emit_jump(c.loops.dos.top().exit.offset);
}

void compile_continue_statement(Compiler& c, TokenCode) {
  TokenCode t = c.lexer.next_token();
  switch (t) {
    case TOK_FOR:
      if (c.loops.fors.empty()) c.error(ERR_NEXT_WITHOUT_FOR);
      c.jumps.emit_jump(c.loops.fors.top().increment);
      return;
    case TOK_WHILE:
      if (c.loops.whiles.empty()) c.error(ERR_WEND_WITHOUT_WHILE);
      c.jumps.emit_jump(c.loops.whiles.top().top);
      return;
    case TOK_DO:
      if (c.loops.dos.empty()) c.error(ERR_TOO_MANY_DOS);
      // For DO n TIMES this counts the pass. For a plain DO it leads straight to the body, ahead
      // of any condition written at LOOP.
      c.jumps.emit_jump(c.loops.dos.top().loop_back);
      return;
    case TOK_EOS:
    case TOK_COLON:
      c.error(ERR_STATEMENT_ENDS);
    default:
      c.error(ERR_INTERNAL_3);
  }
}

}  // namespace kvn
