// PRINT, LPRINT, PRINT USING, WRITE, INPUT, LINE INPUT, LOCATE, COLOR,
// CLS, WINDOW and SET BREAK.
#include "compiler/statement_support.h"
#include "compiler/statements.h"

namespace kvn {

namespace {

// Prints one value with the service of its type.
void print_value(Compiler& c, uint16_t int_svc, uint16_t real_svc, uint16_t string_svc) {
  // The class of the coming operand only parts strings from numbers. Nothing is taken from the
  // source here, so the expression compiler still starts at the first token.
  if (c.expr.operand_class(true) == TYPE_STRING) {
    c.expr.compile_expression(TYPE_STRING);
    call_service(c, string_svc);
    return;
  }
  // Integer or real is known only once the whole expression is compiled, so the service is chosen
  // from the returned type and not from the first operand.
  uint16_t type = c.expr.compile_expression(TYPE_NUMERIC);
  call_service(c, type == TYPE_INTEGER ? int_svc : real_svc);
}

// "#" n "," of the file forms, or the screen.
void select_print_channel(Compiler& c) {
  TokenCode t = c.lexer.next_token();
  if (t == TOK_HASH) {
    c.expr.compile_expression(TYPE_INTEGER);
    call_service(c, SVC_SELECT_OUTPUT);
    c.expect(TOK_COMMA, ERR_COMMA_EXPECTED);
    return;
  }
  // The token already belongs to the first item or to USING, so it goes back before the screen
  // (-1) is selected.
  c.lexer.push_back_token(t);
  select_output(c, -1);
}

// The format string is handed over once, then each value goes to the USING service of its type. A
// list that ends in a separator leaves the line open: USING F$; A prints 13 after A, USING F$; A;
// does not.
void compile_print_using(Compiler& c) {
  c.expr.compile_expression(TYPE_STRING);
  call_service(c, SVC_USING_FORMAT);
  c.expect(TOK_SEMICOLON, ERR_SEMICOLON_EXPECTED);
  if (is_statement_end(c.lexer.peek_token())) {
    // Takes the end token so that it becomes the current one, which is where error() reports.
    c.lexer.next_token();
    c.error(ERR_STATEMENT_ENDS);
  }
  for (;;) {
    print_value(c, SVC_USING_INT, SVC_USING_REAL, SVC_USING_STRING);
    TokenCode t = c.lexer.next_token();
    if (is_statement_end(t)) {
      c.lexer.push_back_token(t);
      print_char(c, 13);
      return;
    }
    if (t != TOK_COMMA && t != TOK_SEMICOLON) c.error(ERR_COMMA_EXPECTED);
    if (is_statement_end(c.lexer.peek_token())) return;
  }
}

// Separators are optional here: after a value the loop simply looks at the next token. PRINT A; B
// prints A, notes the semicolon, prints B and closes the line with 13. PRINT A; ends with
// open_line still true and sends no 13, while a bare PRINT sends only the 13.
void compile_print_items(Compiler& c) {
  bool open_line = false;  // the last item was a separator, SPC or TAB
  for (;;) {
    TokenCode t = c.lexer.next_token();
    if (t == TOK_COMMA) {
      print_char(c, 9);
      open_line = true;
      continue;
    }
    if (t == TOK_SEMICOLON) {
      open_line = true;
      continue;
    }
    if (t == TOK_SPC || t == TOK_TAB) {
      c.expect(TOK_LPAREN, ERR_OPEN_PAREN_EXPECTED);
      c.expr.compile_expression(TYPE_INTEGER);
      call_service(c, t == TOK_SPC ? SVC_PRINT_SPACES : SVC_PRINT_TAB);
      c.expect(TOK_RPAREN, ERR_CLOSE_PAREN_EXPECTED);
      // SPC and TAB count as separators, so PRINT TAB(10) leaves the line open for the next PRINT.
      open_line = true;
      continue;
    }
    c.lexer.push_back_token(t);
    // A token that cannot start an expression ends the items; the
    // statement loop reports it when it is no end of statement.
    if (is_statement_end(t) || c.expr.operand_class(true) < 0) break;
    print_value(c, SVC_PRINT_INT, SVC_PRINT_REAL, SVC_PRINT_STRING);
    open_line = false;
  }
  if (!open_line) print_char(c, 13);
}

void compile_print_statement(Compiler& c, TokenCode first) {
  // LPRINT selects output -2 directly and so has no "#" form. The channel is settled before USING
  // is looked for, so PRINT #1, USING works like the screen form.
  if (first == TOK_LPRINT) select_output(c, -2);
  else select_print_channel(c);
  TokenCode t = c.lexer.next_token();
  if (t == TOK_USING) {
    compile_print_using(c);
    return;
  }
  c.lexer.push_back_token(t);
  compile_print_items(c);
}

// Writes values that are separated by commas, with strings in quotes: WRITE 5, "A" sends 5, then
// 44, then A between two 34s, then 13.
void compile_write_statement(Compiler& c, TokenCode) {
  select_print_channel(c);
  bool first = true;
  for (;;) {
    TokenCode t = c.lexer.peek_token();
    if (is_statement_end(t)) break;
    // The comma goes out ahead of each value but the first, so none trails even when the source
    // list ends in a comma.
    if (!first) print_char(c, 44);
    first = false;
    if (c.expr.operand_class(true) == TYPE_STRING) {
      print_char(c, 34);
      c.expr.compile_expression(TYPE_STRING);
      call_service(c, SVC_PRINT_STRING);
      print_char(c, 34);
    } else {
      uint16_t type = c.expr.compile_expression(TYPE_NUMERIC);
      call_service(c, type == TYPE_INTEGER ? SVC_PRINT_INT : SVC_PRINT_REAL);
    }
    TokenCode n = c.lexer.next_token();
    if (n != TOK_COMMA) c.lexer.push_back_token(n);
  }
  print_char(c, 13);
}

// The variables of INPUT, each read by the service of its type.
void compile_input_variables(Compiler& c) {
  for (;;) {
    // The variable is parsed before the service call because its type picks the service. After a
    // comma the loop comes back here, so a trailing comma still demands a variable.
    Node* target = read_target_variable(c);
    call_service(c, service_by_type(*target->symbol, SVC_INPUT_INT, SVC_INPUT_REAL, SVC_INPUT_STRING));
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

// A string-literal prompt, printed on the screen.
void print_prompt(Compiler& c) {
  select_output(c, -1);
  // The caller has already taken the opening quote. It goes back so that the expression compiler
  // meets the literal from its start.
  c.lexer.push_back_token(TOK_QUOTE);
  c.expr.compile_expression(TYPE_STRING);
  call_service(c, SVC_PRINT_STRING);
}

// The file form only selects the channel and reads the variables. The keyboard form emits prompt,
// question mark and one SVC_INPUT_LINE before the variables, and SVC_INPUT_END after them.
void compile_input_statement(Compiler& c, TokenCode) {
  TokenCode t = c.lexer.next_token();
  if (t == TOK_HASH) {
    c.expr.compile_expression(TYPE_INTEGER);
    call_service(c, SVC_SELECT_INPUT);
    c.expect(TOK_COMMA, ERR_COMMA_EXPECTED);
    compile_input_variables(c);
    return;
  }
  // A semicolon straight after INPUT suppresses the 13 that is otherwise printed once the line has
  // been entered.
  bool suppress = t == TOK_SEMICOLON;
  if (suppress) t = c.lexer.next_token();
  bool question = true;
  if (t == TOK_QUOTE) {
    print_prompt(c);
    TokenCode after = c.lexer.next_token();
    // The separator decides on the question mark: INPUT "Name"; N$ shows it and INPUT "Name", N$
    // does not. INPUT N$ shows it too, and a lone leading comma turns it off.
    if (after == TOK_COMMA) question = false;
    else if (after != TOK_SEMICOLON) c.error(ERR_COMMA_EXPECTED);
  } else if (t == TOK_COMMA) {
    question = false;
  } else {
    c.lexer.push_back_token(t);
  }
  select_keyboard(c);
  if (question) {
    select_output(c, -1);
    print_char(c, 63);
  }
  call_service(c, SVC_INPUT_LINE);
  if (!suppress) {
    select_output(c, -1);
    print_char(c, 13);
  }
  compile_input_variables(c);
  call_service(c, SVC_INPUT_END);
}

void compile_line_input_statement(Compiler& c, TokenCode) {
  // The dispatcher comes here on LINE alone, so INPUT must be the next token.
  c.expect(TOK_INPUT, ERR_SYNTAX);
  TokenCode t = c.lexer.next_token();
  bool keyboard = t != TOK_HASH;
  bool suppress = false;
  bool prompt = false;
  if (!keyboard) {
    c.expr.compile_expression(TYPE_INTEGER);
    call_service(c, SVC_SELECT_INPUT);
    c.expect(TOK_COMMA, ERR_COMMA_EXPECTED);
  } else {
    suppress = t == TOK_SEMICOLON;
    if (suppress) t = c.lexer.next_token();
    if (t == TOK_QUOTE) {
      print_prompt(c);
      prompt = true;
      TokenCode after = c.lexer.next_token();
      // A semicolon after the prompt is dropped; another token is left for read_target_variable to
      // judge.
      if (after != TOK_SEMICOLON) c.lexer.push_back_token(after);
    } else {
      c.lexer.push_back_token(t);
    }
    select_keyboard(c);
  }
  call_service(c, SVC_LINE_INPUT);
  if (keyboard && !suppress) {
    // print_prompt has already emitted the selection of the screen, so it is needed here only when
    // there was no prompt.
    if (!prompt) select_output(c, -1);
    print_char(c, 13);
  }
  Node* target = read_target_variable(c);
  if (value_type(target->symbol->type) != TYPE_STRING) c.error(ERR_TYPE_MISMATCH);
  store_service_result(c, target);
}

// One optional argument of LOCATE; true when given. The token after it is
// returned in `after`.
bool locate_argument(Compiler& c, bool push, TokenCode& after) {
  // In both outcomes `after` has been taken from the lexer, so the caller must push it back if the
  // statement ends there.
  TokenCode t = c.lexer.next_token();
  if (t == TOK_COMMA || is_statement_end(t)) {
    after = t;
    return false;
  }
  c.lexer.push_back_token(t);
  c.expr.compile_expression(TYPE_INTEGER);
  // Without the push the value stays in AX, as SVC_CURSOR_VISIBLE gets its single argument.
  if (push) c.emitter.emit_push_ax();
  after = c.lexer.next_token();
  return true;
}

// Row and column, and likewise cursor start and stop, go to their service as a pushed pair, with
// 0xFFFF for a missing partner. LOCATE 7 pushes 7 and 0xFFFF; LOCATE ,5 pushes 0xFFFF and 5;
// LOCATE ,,1 makes no SVC_LOCATE call at all.
void compile_locate_statement(Compiler& c, TokenCode) {
  constexpr uint16_t kOmitted = 0xFFFF;
  TokenCode after = TOK_EOS;
  bool more = true;
  // Reads one argument unless the list has ended; a token other than ","
  // after an argument is error 1.
  auto next_arg = [&](bool push, bool pad_first) -> bool {
    if (!more) return false;
    TokenCode t = c.lexer.peek_token();
    bool given = !(t == TOK_COMMA || is_statement_end(t));
    // The filler for a missing first partner must be pushed before the second is compiled, or the
    // pair would be in the wrong order. That is why the next token is peeked at first.
    if (given && pad_first) c.emitter.emit_push_constant(kOmitted);
    locate_argument(c, push, after);
    if (after == TOK_COMMA) return given;
    if (!is_statement_end(after)) c.error(ERR_COMMA_EXPECTED);
    c.lexer.push_back_token(after);
    // From here on every call returns false at once, so the end token is pushed back only once.
    more = false;
    return given;
  };
  bool row = next_arg(true, false);
  bool col = next_arg(true, !row);
  if (row && !col) c.emitter.emit_push_constant(kOmitted);
  if (row || col) call_service(c, SVC_LOCATE);
  if (next_arg(false, false)) call_service(c, SVC_CURSOR_VISIBLE);
  bool start = next_arg(true, false);
  bool stop = next_arg(true, !start);
  if (start && !stop) c.emitter.emit_push_constant(kOmitted);
  if (start || stop) call_service(c, SVC_CURSOR_SHAPE);
  if (more) c.error(ERR_COMMA_EXPECTED);  // a sixth argument
}

void compile_color_statement(Compiler& c, TokenCode) {
  push_integer_expression(c);
  c.expect(TOK_COMMA, ERR_COMMA_EXPECTED);
  push_integer_expression(c);
  TokenCode t = c.lexer.next_token();
  if (t == TOK_COMMA) {
    push_integer_expression(c);
  } else {
    c.lexer.push_back_token(t);
    // SVC_COLOR gets three pushed values in either form; 0xFFFF stands for the omitted third.
    c.emitter.emit_push_constant(0xFFFF);
  }
  call_service(c, SVC_COLOR);
}

void compile_cls_statement(Compiler& c, TokenCode) { call_service(c, SVC_CLS); }

void compile_window_statement(Compiler& c, TokenCode) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) c.expect(TOK_COMMA, ERR_COMMA_EXPECTED);
    push_integer_expression(c);
  }
  call_service(c, SVC_WINDOW);
}

// ON, OFF and an integer expression all leave their value in AX for the one service: 1, 0 or the
// computed number.
void compile_set_statement(Compiler& c, TokenCode) {
  c.expect(TOK_BREAK, ERR_SYNTAX);
  TokenCode t = c.lexer.next_token();
  if (t == TOK_ON) {
    load_ax(c, 1);
  } else if (t == TOK_OFF) {
    load_ax(c, 0);
  } else {
    c.lexer.push_back_token(t);
    c.expr.compile_expression(TYPE_INTEGER);
  }
  call_service(c, SVC_BREAK);
}

}  // namespace

// PRINT and LPRINT share a compiler that tells them apart by the first token. LINE is registered
// for LINE INPUT.
void install_console_statements(Compiler& c) {
  c.set_statement_compiler(TOK_PRINT, compile_print_statement);
  c.set_statement_compiler(TOK_LPRINT, compile_print_statement);
  c.set_statement_compiler(TOK_WRITE, compile_write_statement);
  c.set_statement_compiler(TOK_INPUT, compile_input_statement);
  c.set_statement_compiler(TOK_LINE, compile_line_input_statement);
  c.set_statement_compiler(TOK_LOCATE, compile_locate_statement);
  c.set_statement_compiler(TOK_COLOR, compile_color_statement);
  c.set_statement_compiler(TOK_CLS, compile_cls_statement);
  c.set_statement_compiler(TOK_WINDOW, compile_window_statement);
  c.set_statement_compiler(TOK_SET, compile_set_statement);
}

}  // namespace kvn
