// ON ERROR GOTO, RESUME, ON END DO and TRAP. The options they depend on
// are those of the Options menu: a metacommand can switch the prologue
// code off for a stretch of source, but not allow these statements.
#include "compiler/statement_support.h"
#include "compiler/statements.h"
#include "runtime/contract.h"

namespace kvn {

namespace {

constexpr uint16_t kHdrCodeBase = data_header::kCodeBase;
constexpr uint16_t kHdrExitSegment = data_header::kExitProcedure;
constexpr uint16_t kHdrExitOffset = data_header::kExitProcedure + 2;

// Entered after ON ERROR.
void compile_on_error(Compiler& c, TokenCode) {
  c.expect(TOK_GOTO, ERR_GOTO_EXPECTED);
  TokenCode t = c.lexer.next_token();
  if (t == TOK_NUMBER && c.lexer.literal().value == 0) {
    load_ax(c, 0);
  } else {
    c.lexer.push_back_token(t);
    c.reference_label(REF_ADDRESS);
  }
  call_service(c, SVC_ON_ERROR);
  if (!c.menu_options.on_error) c.error(ERR_ON_ERROR_OPTION);
}

void compile_resume_statement(Compiler& c, TokenCode) {
  TokenCode t = c.lexer.next_token();
  if (t == TOK_NEXT) {
    if (!c.menu_options.resume_next) c.error(ERR_RESUME_NEXT_OPTION);
    load_ax(c, 1);
  } else if (t == TOK_IDENT || t == TOK_NUMBER) {
    c.lexer.push_back_token(t);
    c.reference_label(REF_ADDRESS);
  } else {
    c.lexer.push_back_token(t);
    load_ax(c, 0);
  }
  call_service(c, SVC_RESUME);
}

// Entered after ON END: the SUB to run when the program ends.
void compile_on_end(Compiler& c, TokenCode) {
  c.expect(TOK_DO, ERR_DO_EXPECTED);
  if (c.lexer.next_token() != TOK_IDENT) c.error(ERR_SUB_PROGRAM);
  const CurrentIdent& id = c.lexer.ident();
  SymbolRecord* sub = c.symbols.find_bare(id.name, id.length);
  if (!sub || !sub->is_sub()) c.error(ERR_SUB_PROGRAM);
  c.emitter.emit_mov_mem_imm(kHdrExitOffset, sub->proc_entry);
  load_ax(c, sub->proc_segment);
  c.emitter.emit_op_memory(IntOp::kAdd, VarOperand::absolute(kHdrCodeBase));
  c.emitter.emit_store_ax(VarOperand::absolute(kHdrExitSegment));
}

void compile_trap_statement(Compiler& c, TokenCode) {
  TokenCode t = c.lexer.next_token();
  if (t == TOK_RETURN) {
    load_ax(c, 4);
    call_service(c, SVC_TRAP_STATE);
  } else {
    if (t != TOK_USER) c.error(ERR_SYNTAX);
    c.expect(TOK_LPAREN, ERR_OPEN_PAREN_EXPECTED);
    push_integer_expression(c);
    c.expect(TOK_RPAREN, ERR_CLOSE_PAREN_EXPECTED);
    TokenCode action = c.lexer.next_token();
    switch (action) {
      case TOK_ON: load_ax(c, 0); break;
      case TOK_OFF: load_ax(c, 1); break;
      case TOK_STOP: load_ax(c, 2); break;
      case TOK_GOSUB: c.reference_label(REF_ADDRESS); break;
      default: c.error(ERR_SYNTAX);
    }
    call_service(c, action == TOK_GOSUB ? SVC_TRAP_HANDLER : SVC_TRAP_STATE);
  }
  if (!c.menu_options.events) c.error(ERR_TRAP_OPTION);
}

}  // namespace

void install_error_statements(Compiler& c) {
  c.on_error_statement = compile_on_error;
  c.on_end_statement = compile_on_end;
  c.set_statement_compiler(TOK_RESUME, compile_resume_statement);
  c.set_statement_compiler(TOK_TRAP, compile_trap_statement);
}

}  // namespace kvn
