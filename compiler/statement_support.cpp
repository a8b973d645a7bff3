/*
 * Gives the statement compilers their shared parsing and code-loading helpers. Some consume input
 * from the lexer and load_code_file appends to the code buffer, so a call must come exactly where
 * its text or bytes belong. No state is kept here between calls.
 */
#include "compiler/statement_support.h"

#include <vector>

namespace kvn {

Node* read_target_variable(Compiler& c) {
  c.expr.reset_pool();
  if (c.lexer.next_token() != TOK_IDENT) c.error(ERR_VARIABLE_EXPECTED);
  // Saved now because parsing a subscript moves the lexer on.
  int column = c.lexer.token_column();
  Node* target = c.expr.parse_variable_reference(true);
  if (target->kind != NODE_VARIABLE) c.errors.raise_at(ERR_VARIABLE_EXPECTED, column);
  return target;
}

void store_service_result(Compiler& c, Node* target) { c.expr.store_into_variable(target, nullptr); }

uint16_t service_by_type(const SymbolRecord& v, uint16_t int_svc, uint16_t real_svc, uint16_t string_svc) {
  switch (value_type(v.type)) {
    case TYPE_INTEGER: return int_svc;
    case TYPE_DOUBLE: return real_svc;
    default: return string_svc;
  }
}

int read_quoted_name(Compiler& c, char* out, int max) {
  int n = 0;
  for (;;) {
    int ch = c.lexer.next_char();
    if (ch == '"' || ch == 0) break;
    // Counting goes on past max: with max 8, a 12-character name keeps 8 and returns 12. The final
    // zero can land at out[max], so the buffer needs max + 1 bytes.
    if (n < max) out[n] = char(ch);
    ++n;
  }
  out[n > max ? max : n] = 0;
  return n;
}

uint32_t load_code_file(Compiler& c, const char* name, int column) {
  IncludeFile* f = c.source.open_include(name);
  if (!f) c.errors.raise_at(ERR_FILE_NOT_AVAILABLE, column);
  // Read no more than can fit, so that a huge file costs no more than the
  // segment it would overflow.
  uint32_t room = 65520u > c.code.offset() ? 65520u - c.code.offset() : 0;
  std::vector<uint8_t> bytes;
  char piece[128];
  for (;;) {
    size_t n = f->read_line(piece, sizeof piece);
    if (n == 0) break;
    bytes.insert(bytes.end(), piece, piece + n);
    if (bytes.size() > room) break;
  }
  // Closed before the size check raises, so that error leaves no file open.
  c.source.close_include(f);
  if (bytes.size() > room) c.errors.raise_at(ERR_SEGMENT_OVERFLOW, column);
  for (size_t at = 0; at < bytes.size(); at += 128) {
    size_t n = bytes.size() - at < 128 ? bytes.size() - at : 128;
    c.code.emit_bytes(bytes.data() + at, uint32_t(n));
  }
  return uint32_t(bytes.size());
}

}  // namespace kvn
