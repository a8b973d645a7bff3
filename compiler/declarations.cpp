// DIM, OPTION BASE, DEFtype, CONST, COMMON and the scope statements
// SHARED, LOCAL and STATIC.
#include <cmath>

#include "compiler/statement_support.h"
#include "compiler/statements.h"

namespace kvn {

void install_statement_compilers(Compiler& c) {
  install_declaration_statements(c);
  install_procedure_statements(c);
  install_console_statements(c);
  install_file_statements(c);
  install_data_statements(c);
  install_error_statements(c);
  install_system_statements(c);
}

void compile_as_type(Compiler& c, SymbolRecord& rec, bool bare) {
  if (!bare) c.error(ERR_TYPE_SUFFIX);
  uint16_t type;
  switch (c.lexer.next_token()) {
    case TOK_INTEGER: type = TYPE_INTEGER; break;
    case TOK_SINGLE: type = TYPE_SINGLE; break;
    case TOK_DOUBLE: type = TYPE_DOUBLE; break;
    case TOK_STRING: type = TYPE_STRING; break;
    default: c.error(ERR_DATA_TYPE_NEEDED);
  }
  rec.type = uint16_t((rec.type & ~(SYM_BASE_MASK | SINGLE_FLAG)) | type);
  rec.fixed_length = 0;
  if (type != TYPE_STRING) return;
  TokenCode t = c.lexer.next_token();
  if (t != TOK_STAR) {
    c.lexer.push_back_token(t);
    return;
  }
  ConstantValue n = c.expr.compile_constant_expression();
  // A length of 0 would turn the variable into a dynamic string and a
  // negative one would wrap the data area.
  if (!(n.value >= 1 && n.value <= 32767)) c.error(ERR_OUT_OF_RANGE);
  rec.fixed_length = uint16_t(n.value);
}

namespace {

// A constant bound of DIM, in the signed 16-bit range (error 14).
int16_t read_bound(Compiler& c) {
  ConstantValue v = c.expr.compile_constant_expression();
  double b = std::trunc(v.value);
  if (!(b >= -32768 && b <= 32767)) c.error(ERR_OUT_OF_RANGE);
  return int16_t(b);
}

// One name of a DIM statement, with its bounds and AS type.
void compile_dim_item(Compiler& c) {
  if (c.lexer.next_token() != TOK_IDENT) c.error(ERR_VARIABLE_EXPECTED);
  CurrentIdent id = c.lexer.ident();
  if (c.symbols.find_exact(id)) c.error(ERR_VARIABLE_TWICE);
  int16_t lower[kMaxDims] = {};
  int16_t upper[kMaxDims] = {};
  int dims = 0;
  uint32_t count = 1;
  TokenCode t = c.lexer.next_token();
  if (t == TOK_LPAREN) {
    for (;;) {
      if (dims == kMaxDims) c.error(ERR_TOO_MANY_DIMENSIONS);
      int16_t lo = int16_t(c.state.option_base);
      int16_t hi = read_bound(c);
      TokenCode n = c.lexer.next_token();
      if (n == TOK_TO) {
        lo = hi;
        hi = read_bound(c);
        n = c.lexer.next_token();
      }
      if (uint16_t(hi) <= uint16_t(lo)) c.error(ERR_OUT_OF_RANGE);
      // The count is kept whole: a product that only fits after wrapping to
      // 16 bits would make the array smaller than its bounds.
      count *= uint32_t(uint16_t(hi) - uint16_t(lo)) + 1;
      if (count > 32767) c.error(ERR_OUT_OF_RANGE);
      lower[dims] = lo;
      upper[dims] = hi;
      ++dims;
      if (n == TOK_COMMA) continue;
      if (n != TOK_RPAREN) c.error(ERR_CLOSE_PAREN_EXPECTED);
      break;
    }
    t = c.lexer.next_token();
  }
  SymbolRecord* rec = c.symbols.create(id);
  if (t == TOK_AS) {
    compile_as_type(c, *rec, id.bare != 0);
  } else {
    c.lexer.push_back_token(t);
  }
  rec->dims = uint16_t(dims);
  for (int i = 0; i < dims; ++i) {
    rec->lower[i] = lower[i];
    rec->upper[i] = upper[i];
  }
  rec->element_count = dims ? uint16_t(count) : 0;
  // The data area is one 64 KB segment: an array that would run past it
  // would overlap the header and everything else.
  if (!rec->is_dynamic_string() && rec->storage_class != SC_LOCAL &&
      uint32_t(c.symbols.data_offset()) + count * element_size(*rec) > 0xFFFFu)
    c.error(ERR_OUT_OF_RANGE);
  c.symbols.allocate_storage(*rec);
  c.state.dim_seen = true;
}

void compile_dim_statement(Compiler& c, TokenCode) {
  for (;;) {
    compile_dim_item(c);
    TokenCode t = c.lexer.next_token();
    if (t != TOK_COMMA) {
      c.lexer.push_back_token(t);
      return;
    }
  }
}

void compile_option_statement(Compiler& c, TokenCode) {
  if (c.state.dim_seen) c.error(ERR_SECOND_OPTION_BASE);
  c.expect(TOK_BASE, ERR_SYNTAX);
  if (c.lexer.next_token() != TOK_NUMBER) c.error(ERR_NUMBER_EXPECTED);
  const LiteralValue& v = c.lexer.literal();
  if (v.value != 0 && v.value != 1) c.error(ERR_OUT_OF_RANGE);  // NaN included
  c.state.option_base = uint8_t(v.value);
  c.state.dim_seen = true;
}

bool is_letter(int ch) { return ch >= 'A' && ch <= 'Z'; }

// Errors of a character-read statement point at the character just read.
[[noreturn]] void char_error(Compiler& c, int n) {
  int column = c.lexer.read_position() - 1;
  c.errors.raise_at(n, column < 0 ? 0 : column);
}

void compile_deftype_statement(Compiler& c, TokenCode first) {
  uint8_t type = first == TOK_DEFINT   ? uint8_t(TYPE_INTEGER)
                 : first == TOK_DEFDBL ? uint8_t(TYPE_DOUBLE)
                 : first == TOK_DEFSTR ? uint8_t(TYPE_STRING)
                                       : uint8_t(TYPE_SINGLE);
  for (;;) {
    int from = c.lexer.next_nonblank();
    if (!is_letter(from)) char_error(c, ERR_COMMA_EXPECTED);
    int to = from;
    int ch = c.lexer.next_nonblank();
    if (ch == '-') {
      to = c.lexer.next_nonblank();
      if (!is_letter(to)) char_error(c, ERR_LETTER_EXPECTED);
      if (to <= from) char_error(c, ERR_OUT_OF_RANGE);
      ch = c.lexer.next_nonblank();
    }
    for (int l = from; l <= to; ++l) c.lexer.set_def_type(l - 'A', type);
    if (ch == ',') continue;
    if (ch == ':') c.lexer.push_back_char(ch);
    // Anything else ends the list and is dropped with the rest of it.
    return;
  }
}

void compile_const_statement(Compiler& c, TokenCode) {
  if (c.lexer.next_token() != TOK_IDENT) c.error(ERR_VARIABLE_EXPECTED);
  CurrentIdent id = c.lexer.ident();
  SymbolRecord* rec = c.symbols.find_exact(id);
  if (rec && !rec->is_const()) c.error(ERR_VARIABLE_TWICE);
  c.expect(TOK_EQ, ERR_EQUAL_SIGN_EXPECTED);
  if (!rec) {
    uint16_t saved = c.symbols.storage_class();
    c.symbols.set_storage_class(SC_HIDDEN);
    rec = c.symbols.create(id);
    c.symbols.set_storage_class(saved);
  }
  ConstantValue v = c.expr.compile_constant_expression();
  rec->type = uint16_t(rec->type | SYM_CONST);
  rec->const_value = v.value;
  rec->const_is_floating = v.is_floating ? 1 : 0;
}

bool lives_in_data_segment(const SymbolRecord& r) {
  return (r.storage_class == SC_GLOBAL || r.storage_class == SC_STATIC) && !r.is_const() && !r.is_sub();
}

// Makes room for one COMMON variable at the start of its area and puts it
// there. Code compiled before this statement (procedure bodies) already
// holds the positions of its variables, so a COMMON that would move one,
// or land on a retired procedure variable, is refused then.
void make_common(Compiler& c, SymbolRecord& v, bool created_now, int column) {
  bool strings = v.is_dynamic_string();
  uint16_t count = v.element_count ? v.element_count : 1;
  uint16_t size = strings ? count : uint16_t(count * element_size(v));
  SymbolTable& s = c.symbols;
  bool in_the_way = false;
  for (SymbolRecord* r = s.list_head(); r; r = r->list_next) {
    if (r == &v || (r->type & SYM_COMMON) || r->is_dynamic_string() != strings) continue;
    bool retired = r->storage_class == SC_HIDDEN && r->name_length == 0;
    if (lives_in_data_segment(*r) || retired) in_the_way = true;
  }
  if (in_the_way && c.code.size() != 0) c.errors.raise_at(ERR_DEF_AFTER_START, column);
  v.type = uint16_t(v.type | SYM_COMMON);
  uint16_t end = strings ? s.common_string_end : s.common_data_end;
  for (SymbolRecord* r = s.list_head(); r; r = r->list_next) {
    if (r == &v || (r->type & SYM_COMMON) || !lives_in_data_segment(*r)) continue;
    if (r->is_dynamic_string() != strings) continue;
    r->offset = int16_t(r->offset + size);
  }
  v.offset = int16_t(end);
  if (strings) {
    s.common_string_end = uint16_t(end + size);
    if (!created_now) s.set_string_slot(uint16_t(s.string_slot() + size));
  } else {
    s.common_data_end = uint16_t(end + size);
    if (!created_now) s.set_data_offset(uint16_t(s.data_offset() + size));
  }
}

void compile_common_statement(Compiler& c, TokenCode) {
  if (c.state.statement_seen) c.error(ERR_DEF_AFTER_START);
  for (;;) {
    TokenCode t = c.lexer.next_token();
    if (t == TOK_EOS || t == TOK_COLON) {
      c.lexer.push_back_token(t);
      return;
    }
    if (t != TOK_IDENT) c.error(ERR_STATEMENT_ENDS);
    int column = c.lexer.token_column();
    bool created_now = c.symbols.find_exact(c.lexer.ident()) == nullptr;
    SymbolRecord* v = c.symbols.reference_or_create(c.lexer.ident());
    t = c.lexer.next_token();
    if (t == TOK_LPAREN) {
      c.expect(TOK_RPAREN, ERR_CLOSE_PAREN_EXPECTED);
      t = c.lexer.next_token();
    }
    if (!(v->type & SYM_COMMON) && !v->is_const() && !v->is_sub() && !v->is_function())
      make_common(c, *v, created_now, column);
    if (t == TOK_COMMA) continue;
    if (t == TOK_EOS || t == TOK_COLON) {
      c.lexer.push_back_token(t);
      return;
    }
    c.error(ERR_COMMA_EXPECTED);
  }
}

// LOCAL variables start each call fresh: a new descriptor for a string,
// zero bits (0 and 0.0) for numbers.
void initialise_local(Compiler& c, const SymbolRecord& v) {
  if (value_type(v.type) == TYPE_STRING) {
    call_service(c, SVC_NEW_DESCRIPTOR);
    c.emitter.emit_store_ax(VarOperand::frame(v.offset));
    return;
  }
  uint16_t size = value_type(v.type) == TYPE_INTEGER ? 2 : element_size(v);
  for (uint16_t at = 0; at < size; at = uint16_t(at + 2))
    c.emitter.emit_store_immediate(VarOperand::frame(int16_t(v.offset + at)), 0);
}

void compile_scope_statement(Compiler& c, TokenCode first) {
  if (!c.state.in_procedure) c.error(ERR_NOT_IN_PROCEDURE);
  uint16_t cls = first == TOK_SHARED ? SC_GLOBAL : first == TOK_LOCAL ? SC_LOCAL : SC_STATIC;
  uint16_t saved = c.symbols.storage_class();
  c.symbols.set_storage_class(cls);
  for (;;) {
    if (c.lexer.next_token() != TOK_IDENT) c.error(ERR_VARIABLE_EXPECTED);
    SymbolRecord* v = c.symbols.find_exact(c.lexer.ident());
    if (!v) {
      v = c.symbols.create(c.lexer.ident());
      c.symbols.allocate_storage(*v);
      if (cls == SC_LOCAL) initialise_local(c, *v);
    } else if (v->storage_class != SC_GLOBAL && first != TOK_SHARED) {
      c.error(ERR_VARIABLE_TWICE);
    }
    // A LOCAL of a name that is already global stays the global and is
    // left as it is: its data offset is no frame slot.
    TokenCode t = c.lexer.next_token();
    if (t == TOK_COMMA) continue;
    if (t == TOK_EOS || t == TOK_COLON) {
      c.lexer.push_back_token(t);
      break;
    }
    c.error(ERR_COMMA_EXPECTED);
  }
  c.symbols.set_storage_class(saved);
}

}  // namespace

void install_declaration_statements(Compiler& c) {
  c.set_statement_compiler(TOK_DIM, compile_dim_statement);
  c.set_statement_compiler(TOK_OPTION, compile_option_statement);
  c.set_statement_compiler(TOK_DEFINT, compile_deftype_statement);
  c.set_statement_compiler(TOK_DEFSNG, compile_deftype_statement);
  c.set_statement_compiler(TOK_DEFDBL, compile_deftype_statement);
  c.set_statement_compiler(TOK_DEFSTR, compile_deftype_statement);
  c.set_statement_compiler(TOK_CONST, compile_const_statement);
  c.set_statement_compiler(TOK_COMMON, compile_common_statement);
  c.set_statement_compiler(TOK_SHARED, compile_scope_statement);
  c.set_statement_compiler(TOK_LOCAL, compile_scope_statement);
  c.set_statement_compiler(TOK_STATIC, compile_scope_statement);
}

}  // namespace kvn
