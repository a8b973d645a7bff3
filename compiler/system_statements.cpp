// CHAIN, RUN, RANDOMIZE, the DOS path statements and SHELL, DEF SEG,
// POKE and OUT.
#include "compiler/statement_support.h"
#include "compiler/statements.h"

namespace kvn {

namespace {

void compile_chain_statement(Compiler& c, TokenCode) {
  c.expr.compile_expression(TYPE_STRING);
  call_service(c, SVC_CHAIN);
}

// RUN with a file name evaluates that name. A bare RUN passes an empty one, so SVC_RUN finds a
// string operand either way. Peeking leaves the terminator unread for the code that follows the
// statement.
void compile_run_statement(Compiler& c, TokenCode) {
  if (is_statement_end(c.lexer.peek_token())) {
    // The empty name: a string constant of length 0.
    call_service(c, SVC_PUSH_STRING_LITERAL);
    // The length byte must come straight after the service call, because the literal is stored
    // inline in the code.
    c.emitter.emit_byte(0);
  } else {
    c.expr.compile_expression(TYPE_STRING);
  }
  call_service(c, SVC_RUN);
}

void compile_randomize_statement(Compiler& c, TokenCode) {
  c.expr.compile_expression(TYPE_INTEGER);
  call_service(c, SVC_RANDOMIZE);
}

// CHDIR, MKDIR, RMDIR and KILL name their DOS function in AX; SHELL passes
// its command without one.
void compile_dos_path_statement(Compiler& c, TokenCode first) {
  c.expr.compile_expression(TYPE_STRING);
  // The function number is loaded after the path expression, whose code may itself use AX. It goes
  // in the high half, as DOS expects it in AH: 0x3B00 gives AH = 3B and AL = 0.
  switch (first) {
    case TOK_CHDIR: load_ax(c, 0x3B00); break;
    case TOK_MKDIR: load_ax(c, 0x3900); break;
    case TOK_RMDIR: load_ax(c, 0x3A00); break;
    case TOK_KILL: load_ax(c, 0x4100); break;
    default: break;
  }
  call_service(c, SVC_DOS_PATH);
}

void compile_def_seg_statement(Compiler& c, TokenCode) {
  TokenCode t = c.lexer.next_token();
  if (t == TOK_EQ) {
    c.expr.compile_expression(TYPE_INTEGER);
    c.emitter.emit_def_seg(true);
    return;
  }
  if (!is_statement_end(t)) c.error(ERR_EQUAL_SIGN_EXPECTED);
  // The token was consumed to test for the equal sign, so it is handed back for the code that ends
  // the statement.
  c.lexer.push_back_token(t);
  c.emitter.emit_def_seg(false);
}

void compile_poke_statement(Compiler& c, TokenCode) {
  push_integer_expression(c);
  c.expect(TOK_COMMA, ERR_COMMA_EXPECTED);
  c.expr.compile_expression(TYPE_INTEGER);
  // The address was pushed before the value was evaluated. It returns in BX while the value stays
  // in AX.
  c.emitter.emit_pop_bx();
  c.emitter.emit_poke();
}

void compile_out_statement(Compiler& c, TokenCode) {
  c.expr.reset_pool();
  Node* port = c.expr.coerce(c.expr.parse_expression(), TYPE_INTEGER);
  c.expect(TOK_COMMA, ERR_COMMA_EXPECTED);
  Node* value = c.expr.coerce(c.expr.parse_expression(), TYPE_INTEGER);
  // Both operands are parsed before any code is generated, so the choice of form can depend on
  // both. A constant value is cut to its low byte: OUT 97, 300 sends 44.
  if (port->is_constant() && value->is_constant()) {
    c.emitter.emit_out_constants(uint16_t(port->int_value), uint8_t(value->int_value));
  } else if (port->is_constant()) {
    c.expr.generate(value);
    c.emitter.emit_out_constant_port(uint16_t(port->int_value));
  } else if (value->is_constant()) {
    c.expr.generate(port);
    c.emitter.emit_out_ax_port_constant_value(uint8_t(value->int_value));
  } else {
    c.expr.generate(port);
    // Generating the value overwrites AX, so the port waits on the stack until the value is ready.
    c.emitter.emit_push_ax();
    c.expr.generate(value);
    c.emitter.emit_out_popped_port();
  }
}

}  // namespace

void install_system_statements(Compiler& c) {
  c.set_statement_compiler(TOK_CHAIN, compile_chain_statement);
  c.set_statement_compiler(TOK_RUN, compile_run_statement);
  c.set_statement_compiler(TOK_RANDOMIZE, compile_randomize_statement);
  c.set_statement_compiler(TOK_CHDIR, compile_dos_path_statement);
  c.set_statement_compiler(TOK_MKDIR, compile_dos_path_statement);
  c.set_statement_compiler(TOK_RMDIR, compile_dos_path_statement);
  c.set_statement_compiler(TOK_KILL, compile_dos_path_statement);
  c.set_statement_compiler(TOK_SHELL, compile_dos_path_statement);
  c.set_statement_compiler(TOK_SEG, compile_def_seg_statement);
  c.set_statement_compiler(TOK_POKE, compile_poke_statement);
  c.set_statement_compiler(TOK_OUT, compile_out_statement);
}

}  // namespace kvn
