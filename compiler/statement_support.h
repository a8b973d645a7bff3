// Small pieces the statement compilers share: loading AX, selecting a
// channel, reading a target variable, storing what a service left behind,
// and reading a quoted file name or a file of machine code into the code.
#pragma once
#include <cstdint>

#include "codegen/services.h"
#include "compiler/compiler.h"

namespace kvn {

// The end of a statement as the statement compilers see it; ELSE counts so
// that a statement inside a single-line IF stops in front of it.
inline bool is_statement_end(TokenCode t) { return t == TOK_EOS || t == TOK_COLON || t == TOK_ELSE; }

inline void load_ax(Compiler& c, uint16_t v) { c.emitter.emit_mov_ax_imm(v); }

inline void call_service(Compiler& c, uint16_t n) { c.emitter.emit_service_call(n); }

// Channel -1 screen/keyboard, -2 printer, else a file number in AX.
inline void select_output(Compiler& c, int16_t channel) {
  load_ax(c, uint16_t(channel));
  call_service(c, SVC_SELECT_OUTPUT);
}

inline void select_keyboard(Compiler& c) {
  load_ax(c, 0xFFFF);
  call_service(c, SVC_SELECT_INPUT);
}

inline void print_char(Compiler& c, uint8_t ch) {
  load_ax(c, ch);
  call_service(c, SVC_PRINT_CHAR);
}

// An optional "#" in front of a file number.
inline void skip_hash(Compiler& c) {
  TokenCode t = c.lexer.next_token();
  if (t != TOK_HASH) c.lexer.push_back_token(t);
}

// An integer expression into AX, pushed.
inline void push_integer_expression(Compiler& c) {
  c.expr.compile_expression(TYPE_INTEGER);
  c.emitter.emit_push_ax();
}

// Reads the next token as a variable or array element to be assigned
// (error 13 when it is no identifier or names something else); the node
// is taken from a fresh pool.
Node* read_target_variable(Compiler& c);

// Stores the value a service left in AX, on the real stack or on the
// string stack into `target`, as an assignment would.
void store_service_result(Compiler& c, Node* target);

// The read service of a variable's type: integer, real, string.
uint16_t service_by_type(const SymbolRecord& v, uint16_t int_svc, uint16_t real_svc, uint16_t string_svc);

// After the opening double quote: the characters up to the closing one
// (or the end of the line), as written. Returns the full length; only the
// first `max` characters are kept, so a longer name is the caller's to
// refuse rather than to open cut short.
int read_quoted_name(Compiler& c, char* out, int max);

// Copies a file of machine code into the code buffer at the code pointer:
// error 47 when it cannot be opened, 49 when it would carry the current
// procedure past 65520 bytes. Returns the number of bytes copied.
uint32_t load_code_file(Compiler& c, const char* name, int column);

}  // namespace kvn
