// DATA, READ, RESTORE, the MID$ assignment, INCR and DECR.
#include "compiler/statement_support.h"
#include "compiler/statements.h"

namespace kvn {

namespace {

// The pool ends with the byte 255 and every item carries a one-byte
// length, so 254 characters is the longest item that reads back.
constexpr int kMaxDataItem = 254;

// DATA reads characters past the last token, so error() would point too far left. The column is
// that of the character just read, held at 0 or above.
[[noreturn]] void data_error(Compiler& c, int n) {
  int column = c.lexer.read_position() - 1;
  c.errors.raise_at(n, column < 0 ? 0 : column);
}

// DATA is read character by character: a quoted item is taken as written,
// an unquoted one runs to the next comma with its trailing blanks cut.
void compile_data_statement(Compiler& c, TokenCode) {
  // One byte more than the longest item, so trailing blanks and over-long items can be counted
  // without losing a valid character.
  char item[kMaxDataItem + 1];
  bool first = true;
  for (;;) {
    int ch = c.lexer.next_char();
    while (ch == ' ') ch = c.lexer.next_char();
    // Only a DATA with nothing after it adds no item. After a comma the end of the line counts as
    // an empty item, so DATA 1, stores "1" and "".
    if (first && ch == 0) return;
    first = false;
    int n = 0;
    auto keep = [&](int k) {
      // Counting goes on after the buffer is full: 300 characters store 255 but leave n at 300,
      // which the range check below refuses.
      if (n < kMaxDataItem + 1) item[n] = char(k);
      ++n;
    };
    bool quoted = ch == '"';
    if (quoted) {
      for (ch = c.lexer.next_char(); ch != '"' && ch != 0; ch = c.lexer.next_char()) keep(ch);
    } else {
      int length = 0;  // up to the last non-blank
      // A colon does not end an unquoted item: DATA A:B is one item.
      for (; ch != ',' && ch != 0; ch = c.lexer.next_char()) {
        keep(ch);
        if (ch != ' ') length = n;
      }
      // Cutting comes before the length check, so 250 letters followed by 10 blanks pass as 250.
      n = length;
    }
    if (n > kMaxDataItem) data_error(c, ERR_OUT_OF_RANGE);
    c.add_data_item(item, n);
    if (quoted) {
      // After the closing quote the lexer reads tokens again, so here a colon does end the
      // statement.
      TokenCode t = c.lexer.next_token();
      if (t == TOK_COMMA) continue;
      if (t == TOK_EOS || t == TOK_COLON) {
        c.lexer.push_back_token(t);
        return;
      }
      c.error(ERR_COMMA_EXPECTED);
    }
    if (ch == 0) return;
  }
}

void compile_read_statement(Compiler& c, TokenCode) {
  for (;;) {
    Node* target = read_target_variable(c);
    call_service(c, service_by_type(*target->symbol, SVC_READ_INT, SVC_READ_REAL, SVC_READ_STRING));
    store_service_result(c, target);
    TokenCode t = c.lexer.next_token();
    if (t == TOK_COMMA) continue;
    if (is_statement_end(t)) {
      c.lexer.push_back_token(t);
      return;
    }
    c.error(ERR_COMMA_EXPECTED);
  }
}

void compile_restore_statement(Compiler& c, TokenCode) {
  TokenCode t = c.lexer.peek_token();
  // The token is only peeked at because reference_label reads the name itself. Without a label the
  // service gets 0.
  if (t == TOK_IDENT || t == TOK_NUMBER) c.reference_label(REF_DATA);
  else load_ax(c, 0);
  call_service(c, SVC_RESTORE);
}

// Pushes the variable's address, its fixed length if it has one, the start and the count, then
// compiles the new text. MID$(A$, 3) = B$ with a dynamic A$ pushes the address, 3 and 32767.
void compile_mid_statement(Compiler& c, TokenCode) {
  c.expect(TOK_DOLLAR, ERR_SYNTAX);
  c.expect(TOK_LPAREN, ERR_OPEN_PAREN_EXPECTED);
  Node* target = read_target_variable(c);
  const SymbolRecord& v = *target->symbol;
  if (value_type(v.type) != TYPE_STRING) c.error(ERR_TYPE_MISMATCH);
  uint16_t fixed = v.fixed_length;
  c.expr.variable_address(target);
  c.emitter.emit_push_ax();
  // This extra argument goes with SVC_MID_ASSIGN_FIXED only, so this test and the choice of
  // service at the end must agree. A fixed length of 0 means a dynamic string.
  if (fixed) c.emitter.emit_push_constant(fixed);
  c.expect(TOK_COMMA, ERR_COMMA_EXPECTED);
  push_integer_expression(c);
  TokenCode t = c.lexer.next_token();
  if (t == TOK_COMMA) {
    push_integer_expression(c);
    c.expect(TOK_RPAREN, ERR_CLOSE_PAREN_EXPECTED);
  } else if (t == TOK_RPAREN) {
    c.emitter.emit_push_constant(32767);
  } else {
    c.error(ERR_COMMA_EXPECTED);
  }
  c.expect(TOK_EQ, ERR_EQUAL_SIGN_EXPECTED);
  c.expr.compile_expression(TYPE_STRING);
  call_service(c, fixed ? SVC_MID_ASSIGN_FIXED : SVC_MID_ASSIGN);
}

// INCR and DECR of an integer work on the variable in memory.
void step_integer(Compiler& c, Node* target, Node* amount, bool up) {
  // A null amount means a step of 1. A plain variable is reached through its operand, while an
  // array element needs its address computed at run time and held in BX.
  const SymbolRecord& v = *target->symbol;
  bool element = target->subscript_count > 0;
  if (!element) {
    VarOperand op = operand_of(v);
    if (!amount) {
      if (up) c.emitter.emit_inc_memory(op);
      else c.emitter.emit_dec_memory(op);
      return;
    }
    // The immediate form takes a bare address, so a variable in another mode has its constant
    // loaded into AX first.
    if (amount->is_constant() && op.mode == VarOperand::kAbsolute) {
      if (up) c.emitter.emit_add_to_memory(op.address, amount->int_value);
      else c.emitter.emit_sub_from_memory(op.address, amount->int_value);
      return;
    }
    c.expr.generate(amount);
    if (up) c.emitter.emit_add_memory_ax(op);
    else c.emitter.emit_sub_memory_ax(op);
    return;
  }
  c.expr.variable_address(target);
  if (!amount) {
    c.emitter.emit_mov_bx_ax();
    c.emitter.emit_bytes({0xFF, uint8_t(up ? 0x07 : 0x0F)});  // INC/DEC word [BX]
    return;
  }
  if (amount->is_constant()) {
    c.emitter.emit_mov_bx_ax();
    // A negative constant works through 16-bit wrapping: a step of -1 adds 0xFFFF, which takes 1
    // away.
    if (up) c.emitter.emit_add_bx_ptr_imm(uint16_t(amount->int_value));
    else c.emitter.emit_sub_bx_ptr_imm(uint16_t(amount->int_value));
    return;
  }
  // Generating the amount overwrites AX, so the element's address waits on the stack and comes
  // back in BX.
  c.emitter.emit_push_ax();
  c.expr.generate(amount);
  c.emitter.emit_pop_bx();
  c.emitter.emit_bytes({uint8_t(up ? 0x01 : 0x29), 0x07});  // ADD/SUB [BX],AX
}

void compile_step_statement(Compiler& c, TokenCode first) {
  Node* target = read_target_variable(c);
  uint16_t type = value_type(target->symbol->type);
  if (type == TYPE_STRING) c.error(ERR_TYPE_MISMATCH);
  Node* amount = nullptr;
  TokenCode t = c.lexer.next_token();
  if (t == TOK_COMMA) {
    // The amount takes on the variable's type, so the integer path can rely on int_value and the
    // real path on a real operand.
    amount = c.expr.coerce(c.expr.parse_expression(), type);
  } else if (is_statement_end(t)) {
    c.lexer.push_back_token(t);
  } else {
    c.error(ERR_COMMA_EXPECTED);
  }
  bool up = first == TOK_INCR;
  if (type == TYPE_INTEGER) {
    step_integer(c, target, amount, up);
    return;
  }
  // The variable is loaded before the amount because SVC_REAL_SUB depends on the order: DECR X, 2
  // must give X - 2.
  c.expr.load_variable(target);
  c.expr.generate(amount ? amount : c.expr.make_constant_real(1.0));
  call_service(c, up ? SVC_REAL_ADD : SVC_REAL_SUB);
  store_service_result(c, target);
}

}  // namespace

// INCR and DECR share one compiler, which gets the direction from the first token.
void install_data_statements(Compiler& c) {
  c.set_statement_compiler(TOK_DATA, compile_data_statement);
  c.set_statement_compiler(TOK_READ, compile_read_statement);
  c.set_statement_compiler(TOK_RESTORE, compile_restore_statement);
  c.set_statement_compiler(TOK_MID, compile_mid_statement);
  c.set_statement_compiler(TOK_INCR, compile_step_statement);
  c.set_statement_compiler(TOK_DECR, compile_step_statement);
}

}  // namespace kvn
