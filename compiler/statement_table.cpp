// The dispatch table of first tokens: the control-flow statements of this
// folder's statements_flow.cpp. The other statement families register theirs
// afterwards through set_statement_compiler; a token left without an entry
// is a syntax error.
#include "compiler/compiler.h"

namespace kvn {

void Compiler::install_default_statements(StatementCompiler* t) {
  t[TOK_LET] = compile_assignment_statement;
  t[TOK_RSET] = compile_assignment_statement;
  t[TOK_LSET] = compile_assignment_statement;
  t[TOK_STOP] = compile_end_statement;
  t[TOK_SYSTEM] = compile_end_statement;
  t[TOK_END] = compile_end_statement;
  t[TOK_GOTO] = compile_goto_statement;
  t[TOK_GOSUB] = compile_gosub_statement;
  t[TOK_RETURN] = compile_return_statement;
  t[TOK_IF] = compile_if_statement;
  t[TOK_FOR] = compile_for_statement;
  t[TOK_NEXT] = compile_next_statement;
  t[TOK_EXIT_FOR] = compile_exit_for_statement;
  t[TOK_WHILE] = compile_while_statement;
  t[TOK_WEND] = compile_wend_statement;
  t[TOK_EXIT_WHILE] = compile_exit_while_statement;
  t[TOK_DO] = compile_do_statement;
  t[TOK_LOOP] = compile_loop_statement;
  t[TOK_EXIT_DO] = compile_exit_do_statement;
  t[TOK_CONTINUE] = compile_continue_statement;
  t[TOK_ON] = compile_on_statement;
}

}  // namespace kvn
