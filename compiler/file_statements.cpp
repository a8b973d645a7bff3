// OPEN, CLOSE and RESET, FIELD, GET and PUT.
#include "compiler/statement_support.h"
#include "compiler/statements.h"

namespace kvn {

namespace {

constexpr uint16_t kDefaultRecordLength = 128;

// A one-character string constant on the string stack.
void push_mode_letter(Compiler& c, char mode) {
  // The literal sits in the code right behind the call, a length byte of 1 and then the letter, so
  // nothing may be emitted between these lines.
  call_service(c, SVC_PUSH_STRING_LITERAL);
  c.emitter.emit_byte(1);
  c.emitter.emit_byte(uint8_t(mode));
}

TokenCode next(Compiler& c) { return c.lexer.next_token(); }

// The parts of an OPEN, parsed before any code so that both forms emit
// their arguments in the order the service takes them.
struct OpenParts {
  Node* name = nullptr;
  Node* mode = nullptr;  // null: `mode_letter`
  char mode_letter = 'R';
  Node* number = nullptr;
  Node* record_length = nullptr;  // null: 128
  // Sharing code passed to the service: 1 by default and for LOCK READ WRITE, 2 for LOCK WRITE, 3
  // for LOCK READ, 4 for SHARED.
  uint16_t lock = 1;
};

// Goes on after the mode string and its comma: file number, name, then an optional record length,
// as in OPEN "R", #1, "F", 64.
void parse_short_open(Compiler& c, OpenParts& p) {
  skip_hash(c);
  p.number = c.expr.coerce(c.expr.parse_expression(), TYPE_INTEGER);
  c.expect(TOK_COMMA, ERR_COMMA_EXPECTED);
  p.name = c.expr.parse_string_expression();
  TokenCode t = next(c);
  if (t == TOK_COMMA) {
    p.record_length = c.expr.coerce(c.expr.parse_expression(), TYPE_INTEGER);
  } else if (is_statement_end(t)) {
    c.lexer.push_back_token(t);
  } else {
    c.error(ERR_STATEMENT_ENDS);
  }
}

// t is the token after the file name. FOR and ACCESS are optional, so each clause ends by reading
// the next token into t, and AS is tested on what is left. OPEN "F" FOR INPUT AS #1 gives letter
// I, with lock still 1 and no record length.
void parse_long_open(Compiler& c, OpenParts& p, TokenCode t) {
  if (t == TOK_FOR) {
    switch (next(c)) {
      case TOK_INPUT: p.mode_letter = 'I'; break;
      case TOK_OUTPUT: p.mode_letter = 'O'; break;
      case TOK_APPEND: p.mode_letter = 'A'; break;
      case TOK_RANDOM: p.mode_letter = 'R'; break;
      default: c.error(ERR_BAD_FILE_MODE);
    }
    t = next(c);
  }
  if (t == TOK_ACCESS) {
    TokenCode a = next(c);
    if (a == TOK_SHARED) {
      p.lock = 4;
    } else if (a == TOK_LOCK) {
      TokenCode k = next(c);
      if (k == TOK_WRITE) {
        p.lock = 2;
      } else if (k == TOK_READ) {
        // READ may stand alone or lead to WRITE, so one more token is needed; anything but WRITE
        // goes back, to be read again where AS is expected.
        TokenCode w = next(c);
        if (w == TOK_WRITE) p.lock = 1;
        else {
          c.lexer.push_back_token(w);
          p.lock = 3;
        }
      } else {
        c.error(ERR_BAD_ACCESS_MODE);
      }
    } else {
      c.error(ERR_BAD_ACCESS_MODE);
    }
    t = next(c);
  }
  if (t != TOK_AS) c.error(ERR_AS_EXPECTED);
  skip_hash(c);
  p.number = c.expr.coerce(c.expr.parse_expression(), TYPE_INTEGER);
  t = next(c);
  if (is_statement_end(t)) {
    c.lexer.push_back_token(t);
    return;
  }
  if (t != TOK_LEN) c.error(ERR_SYNTAX);
  c.expect(TOK_EQ, ERR_EQUAL_SIGN_EXPECTED);
  p.record_length = c.expr.coerce(c.expr.parse_expression(), TYPE_INTEGER);
}

void compile_open_statement(Compiler& c, TokenCode) {
  // Reset once, before the first parse: the trees of all the parts must last until the generate
  // calls below.
  c.expr.reset_pool();
  OpenParts p;
  Node* first = c.expr.parse_string_expression();
  TokenCode t = next(c);
  // Both forms start with a string, and the token after it tells whether that was the mode or the
  // name.
  if (t == TOK_COMMA) {
    p.mode = first;
    parse_short_open(c, p);
  } else {
    p.name = first;
    parse_long_open(c, p, t);
  }
  c.expr.generate(p.name);
  if (p.mode) c.expr.generate(p.mode);
  else push_mode_letter(c, p.mode_letter);
  c.expr.generate(p.number);
  c.emitter.emit_push_ax();
  if (p.record_length) {
    c.expr.generate(p.record_length);
    c.emitter.emit_push_ax();
  } else {
    c.emitter.emit_push_constant(kDefaultRecordLength);
  }
  c.emitter.emit_push_constant(p.lock);
  call_service(c, SVC_OPEN);
}

// Emits one service call per file number, so CLOSE #1, #2 makes two. If the statement ends where a
// number could stand, as in a bare CLOSE or RESET, the number passed is 0.
void compile_close_statement(Compiler& c, TokenCode) {
  for (;;) {
    TokenCode t = next(c);
    if (is_statement_end(t)) {
      c.lexer.push_back_token(t);
      load_ax(c, 0);
      call_service(c, SVC_CLOSE);
      return;
    }
    if (t != TOK_HASH) c.lexer.push_back_token(t);
    c.expr.compile_expression(TYPE_INTEGER);
    call_service(c, SVC_CLOSE);
    t = next(c);
    if (t != TOK_COMMA) {
      c.lexer.push_back_token(t);
      return;
    }
  }
}

// The file number is handed over once, by SVC_FIELD_BEGIN; each item then pushes its width and
// passes its variable's address. FIELD #1, 20 AS A$, 10 AS B$ makes one begin call and two item
// calls.
void compile_field_statement(Compiler& c, TokenCode) {
  skip_hash(c);
  c.expr.compile_expression(TYPE_INTEGER);
  call_service(c, SVC_FIELD_BEGIN);
  c.expect(TOK_COMMA, ERR_COMMA_EXPECTED);
  for (;;) {
    push_integer_expression(c);
    c.expect(TOK_AS, ERR_AS_EXPECTED);
    Node* v = read_target_variable(c);
    // The run-time binds descriptors: a fixed-length string has none, and
    // its address would be taken for one.
    if (!v->symbol->is_dynamic_string()) c.error(ERR_TYPE_MISMATCH);
    c.expr.variable_address(v);
    call_service(c, SVC_FIELD_ITEM);
    TokenCode t = next(c);
    if (t == TOK_COMMA) continue;
    if (is_statement_end(t)) {
      c.lexer.push_back_token(t);
      return;
    }
    c.error(ERR_COMMA_EXPECTED);
  }
}

// The record number travels on the real stack, so an integer one is
// converted; -1 asks for the next record.
void compile_record_statement(Compiler& c, TokenCode first) {
  skip_hash(c);
  push_integer_expression(c);
  TokenCode t = next(c);
  // The file number's code is already out, so its nodes can go; the reset has to come before
  // either branch builds the record number's tree.
  c.expr.reset_pool();
  if (t == TOK_COMMA) {
    c.expr.generate(c.expr.coerce(c.expr.parse_expression(), TYPE_DOUBLE));
  } else {
    c.lexer.push_back_token(t);
    c.expr.generate(c.expr.make_constant_real(-1.0));
  }
  call_service(c, first == TOK_GET ? SVC_GET : SVC_PUT);
}

}  // namespace

void install_file_statements(Compiler& c) {
  c.set_statement_compiler(TOK_OPEN, compile_open_statement);
  c.set_statement_compiler(TOK_CLOSE, compile_close_statement);
  c.set_statement_compiler(TOK_RESET, compile_close_statement);
  c.set_statement_compiler(TOK_FIELD, compile_field_statement);
  c.set_statement_compiler(TOK_GET, compile_record_statement);
  c.set_statement_compiler(TOK_PUT, compile_record_statement);
}

}  // namespace kvn
