// Parsing, coercion and constant folding of expressions.
#include <cmath>

#include "codegen/expressions.h"
#include "compiler/errors.h"
#include "compiler/symbols.h"

namespace kvn {

namespace {

// Parses expressions by recursive descent, one method per precedence level, and returns trees
// ready for code generation. Each level reads a token, pushes it back if it belongs to a caller,
// and brings the operands to a common type before joining them. Joining folds numeric constants at
// once, often by rewriting the left node in place, so a tree may be a single constant by the time
// it is returned. Nodes and literal characters come from two fixed buffers that reset_pool empties
// together; a tree is therefore usable until the next reset.
bool is_relational(TokenCode t) { return t >= TOK_EQ && t <= TOK_NE; }

// Truncation toward zero keeping the low 16 bits, so no value (huge,
// infinite or not a number) is undefined: the wrap of integer arithmetic
// on an exact result, and the bits of an operand already integer.
int16_t truncate_to_int(double v) {
  // Infinities and NaN have no low bits to keep, and fmod would not give a usable number for them.
  if (!std::isfinite(v)) return 0;
  double t = std::fmod(std::trunc(v), 65536.0);
  // Brings the remainder into 0 to 65535 first, because converting a negative double to an
  // unsigned type is undefined. Thus 70000 gives 4464, and -1.5 gives -1, then 65535, which reads
  // back as -1.
  if (t < 0) t += 65536.0;
  return int16_t(uint16_t(uint32_t(t)));
}

// A real constant made an integer as the run-time makes it: to nearest,
// halves to even. False when the run-time would refuse it (integer
// overflow): the constant is then converted at run time, so that the
// program meets the same error a variable of that value gives.
bool round_to_int(double v, int16_t& out) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(v >= -32768.5 && v <= 32767.5)) return false;
  double r = std::floor(v);
  double fraction = v - r;
  // With 2.5 the floor 2 is even and stays; with 3.5 the floor 3 is odd and becomes 4. At the low
  // edge, -32768.5 has floor -32769, which is odd, and rounds up to the valid -32768.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
  // Still needed after the first test: 32767.5 passes it and then rounds to 32768.
  if (r > 32767 || r < -32768) return false;
  out = int16_t(r);
  return true;
}

// For numeric constants; a string node has no meaningful value here, and make_binary keeps those
// away from folding.
double value_of(const Node* n) { return n->type == TYPE_INTEGER ? double(n->int_value) : n->real_value; }

}  // namespace

ExpressionCompiler::ExpressionCompiler(Lexer& lexer, ErrorList& errors, SymbolTable& symbols,
                                       Emitter& emitter, Jumps& jumps, CodeModel& model,
                                       const CompileOptions& options)
    : lexer_(lexer),
      errors_(errors),
      symbols_(symbols),
      e_(emitter),
      j_(jumps),
      model_(model),
      options_(options),
      pool_(new Node[kPoolSize]),
      literals_(new char[kLiteralBufferSize]) {}

// Invalidates every node and literal handed out so far, since their slots will be reused. Both
// depth counters restart with the new expression.
void ExpressionCompiler::reset_pool() {
  pool_used_ = 0;
  literal_used_ = 0;
  depth_ = 0;
  real_depth_ = 0;
}

// Callers carry on as if this does not return: new_node would index past the pool, and
// operand_class would end without a value.
void ExpressionCompiler::fail(int n) { errors_.raise(n); }
void ExpressionCompiler::fail_at(int n, int column) { errors_.raise_at(n, column); }

void ExpressionCompiler::expect(TokenCode want, int error) {
  if (lexer_.next_token() != want) fail(error);
}

// The pool is the expression's whole working memory; running out is the
// same condition as the code buffer running into the tables.
Node* ExpressionCompiler::new_node(uint8_t kind, uint8_t type) {
  if (pool_used_ >= kPoolSize) fail(ERR_MEMORY_OVERFLOW);
  // The slot may have held a node of an earlier expression or one given back by folding, so it is
  // cleared before use. The pool does not move, which keeps the pointers valid until a reset.
  Node* n = &pool_[pool_used_++];
  *n = Node{};
  n->kind = kind;
  n->type = type;
  return n;
}

Node* ExpressionCompiler::make_constant_int(int16_t v) {
  Node* n = new_node(NODE_CONSTANT, TYPE_INTEGER);
  n->int_value = v;
  return n;
}

Node* ExpressionCompiler::make_constant_real(double v) {
  Node* n = new_node(NODE_CONSTANT, TYPE_DOUBLE);
  n->real_value = v;
  return n;
}

// Gives the node itself when the type already fits or when any type will do, a retyped constant
// when the value can be converted now, and otherwise a conversion node. A constant is changed in
// place. Wanting a string passes a node through unchecked, because string operands are parsed by
// parse_string_expression, which does the type check.
Node* ExpressionCompiler::coerce(Node* node, uint16_t wanted) {
  if (wanted == TYPE_NUMERIC || wanted == TYPE_STRING || node->type == value_type(wanted)) return node;
  if (node->type == TYPE_STRING) fail(ERR_TYPE_MISMATCH);
  int16_t rounded = 0;
  // A real constant that does not fit an integer, such as 70000.0, fails the rounding and drops
  // through to a run-time conversion.
  if (node->is_constant() && (value_type(wanted) != TYPE_INTEGER || round_to_int(node->real_value, rounded))) {
    if (value_type(wanted) == TYPE_INTEGER)
      node->int_value = rounded;
    else
      node->real_value = double(node->int_value);
    node->type = uint8_t(value_type(wanted));
    return node;
  }
  Node* c = new_node(NODE_CONVERT, uint8_t(value_type(wanted)));
  c->op = int16_t(wanted);
  c->left = node;
  return c;
}

// Tells from the next token alone, without consuming it, whether a string or a numeric operand
// follows. An opening parenthesis counts as numeric, so string expressions cannot be
// parenthesised. With lenient set, a token that starts no operand gives -1 instead of an error.
int ExpressionCompiler::operand_class(bool lenient) {
  TokenCode t = lexer_.peek_token();
  if (t == TOK_INPUT || t == TOK_MID || (t >= TOK_STR && t <= TOK_QUOTE)) return TYPE_STRING;
  if (t == TOK_NOT || (t >= TOK_VAL && t <= TOK_INP) || t == TOK_LPAREN || t == TOK_MINUS ||
      t == TOK_NUMBER)
    return TYPE_DOUBLE;
  if (t == TOK_IDENT) return value_type(lexer_.ident().type);
  if (lenient) return -1;
  lexer_.next_token();  // the error column is that of the offending token
  fail(ERR_SYNTAX);
}

Node* ExpressionCompiler::parse_expression() { return parse_level1(); }

// AND, OR, XOR and the shifts share one level and group from the left: 1 OR 2 AND 4 is (1 OR 2)
// AND 4, which is 0. Their operands are made integers, reals being rounded.
Node* ExpressionCompiler::parse_level1() {
  NestingGuard guard(*this);
  Node* left = parse_level2();
  for (;;) {
    TokenCode t = lexer_.next_token();
    if (t != TOK_AND && t != TOK_OR && t != TOK_XOR && t != TOK_SHL && t != TOK_SHR) {
      lexer_.push_back_token(t);
      break;
    }
    Node* right = coerce(parse_level2(), TYPE_INTEGER);
    left = make_binary(t, coerce(left, TYPE_INTEGER), right, TYPE_INTEGER);
  }
  return left;
}

// Takes at most one relation, so a second one in a row is left for the caller. A string can appear
// at this level just as an operand of a comparison, which means parse_expression itself never
// returns a string.
Node* ExpressionCompiler::parse_level2() {
  if (operand_class() == TYPE_STRING) {
    // The token is read and put back merely to learn its column.
    TokenCode first = lexer_.next_token();
    int column = lexer_.token_column();  // a mismatch is reported at the operand's start
    lexer_.push_back_token(first);
    Node* left = parse_string_expression();
    TokenCode t = lexer_.next_token();
    if (!is_relational(t)) fail_at(ERR_TYPE_MISMATCH, column);
    Node* right = parse_string_expression();
    return make_binary(t, left, right, TYPE_INTEGER);
  }
  Node* left = parse_level3();
  TokenCode t = lexer_.next_token();
  if (!is_relational(t)) {
    lexer_.push_back_token(t);
    return left;
  }
  Node* right = parse_level3();
  // One real operand makes the comparison real, yet the node's own type stays integer because the
  // result is -1 or 0.
  uint16_t want = (left->type == TYPE_DOUBLE || right->type == TYPE_DOUBLE) ? TYPE_DOUBLE : TYPE_INTEGER;
  return make_binary(t, coerce(left, want), coerce(right, want), TYPE_INTEGER);
}

Node* ExpressionCompiler::parse_level3() {
  Node* left = parse_level4();
  for (;;) {
    TokenCode t = lexer_.next_token();
    if (t != TOK_PLUS && t != TOK_MINUS) {
      lexer_.push_back_token(t);
      return left;
    }
    Node* right = parse_level4();
    uint16_t want = (left->type == TYPE_DOUBLE || right->type == TYPE_DOUBLE) ? TYPE_DOUBLE : TYPE_INTEGER;
    // A statement of its own, because the next line reads left->type in the same call and C++ does
    // not fix the order in which arguments are evaluated.
    left = coerce(left, want);
    left = make_binary(t, left, coerce(right, want), left->type);
  }
}

Node* ExpressionCompiler::parse_level4() {
  Node* left = parse_level5();
  for (;;) {
    TokenCode t = lexer_.next_token();
    if (t != TOK_STAR && t != TOK_SLASH && t != TOK_MOD && t != TOK_BACKSLASH) {
      lexer_.push_back_token(t);
      return left;
    }
    Node* right = parse_level5();
    uint16_t want = TYPE_INTEGER;
    if (t == TOK_SLASH) want = TYPE_DOUBLE;
    if (t == TOK_STAR && (left->type == TYPE_DOUBLE || right->type == TYPE_DOUBLE)) want = TYPE_DOUBLE;
    left = coerce(left, want);
    left = make_binary(t, left, coerce(right, want), left->type);
  }
}

// Groups from the left, so 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2. The exponent is a primary and may therefore
// start with a minus.
Node* ExpressionCompiler::parse_level5() {
  Node* left = parse_primary();
  for (;;) {
    TokenCode t = lexer_.next_token();
    if (t != TOK_CARET) {
      lexer_.push_back_token(t);
      return left;
    }
    Node* right = parse_primary();
    left = make_binary(t, coerce(left, TYPE_DOUBLE), coerce(right, TYPE_DOUBLE), TYPE_DOUBLE);
  }
}

// Nesting passes through here: a parenthesis goes back to parse_level1, while NOT and minus
// recurse through parse_level5.
Node* ExpressionCompiler::parse_primary() {
  NestingGuard guard(*this);
  Node* result = nullptr;
  TokenCode t = lexer_.next_token();
  if (t == TOK_NOT) {
    // NOT and minus take a whole power as operand but nothing looser: -2 ^ 2 is -(2 ^ 2), and NOT
    // A = B is (NOT A) = B.
    result = make_not(coerce(parse_level5(), TYPE_INTEGER));
  } else if (t == TOK_MINUS) {
    result = make_negate(parse_level5());
  } else if (t >= TOK_VAL && t <= TOK_INP) {
    result = parse_builtin(t, false);
  } else if (t == TOK_LPAREN) {
    result = parse_level1();
    expect(TOK_RPAREN, ERR_CLOSE_PAREN_EXPECTED);
  } else if (t == TOK_IDENT) {
    if (value_type(lexer_.ident().type) == TYPE_STRING) fail(ERR_TYPE_MISMATCH);
    result = parse_variable_reference(false);
  } else if (t == TOK_NUMBER) {
    // An integer literal keeps its low 16 bits, so a value of 65535 becomes -1.
    const LiteralValue& lit = lexer_.literal();
    if (lit.is_floating)
      result = make_constant_real(lit.value);
    else
      result = make_constant_int(int16_t(uint16_t(int32_t(lit.value))));
  } else {
    fail(ERR_SYNTAX);
  }
  return result;
}

// Joins string operands from the left. String constants are not folded, so even two literals are
// concatenated at run time.
Node* ExpressionCompiler::parse_string_expression() {
  NestingGuard guard(*this);
  Node* left = parse_string_primary();
  for (;;) {
    TokenCode t = lexer_.next_token();
    if (t != TOK_PLUS) {
      lexer_.push_back_token(t);
      break;
    }
    left = make_binary(TOK_PLUS, left, parse_string_primary(), TYPE_STRING);
  }
  return left;
}

Node* ExpressionCompiler::parse_string_primary() {
  TokenCode t = lexer_.next_token();
  if (t == TOK_QUOTE) return parse_string_literal();
  // The range stops short of the quote token, which was handled above and is not a function.
  if (t == TOK_INPUT || t == TOK_MID || (t >= TOK_STR && t <= TOK_MKSM)) return parse_builtin(t, true);
  if (t == TOK_IDENT) {
    if (value_type(lexer_.ident().type) != TYPE_STRING) fail(ERR_TYPE_MISMATCH);
    return parse_variable_reference(false);
  }
  // A numeric operand where a string is needed is a type mismatch; any
  // other token is not an operand at all.
  if (t == TOK_NOT || (t >= TOK_VAL && t <= TOK_INP) || t == TOK_LPAREN || t == TOK_MINUS ||
      t == TOK_NUMBER)
    fail(ERR_TYPE_MISMATCH);
  fail(ERR_SYNTAX);
}

// The characters up to the closing quote, which the source reader always
// supplies.
Node* ExpressionCompiler::parse_string_literal() {
  // Characters are read straight from the lexer, not as tokens. The node records a start and a
  // length in the shared buffer, and the start is held in 16 bits, which limits how large that
  // buffer can be.
  Node* n = new_node(NODE_CONSTANT, TYPE_STRING);
  n->literal_start = uint16_t(literal_used_);
  for (;;) {
    int ch = lexer_.next_char();
    if (ch == '"' || ch == 0) break;
    if (literal_used_ >= kLiteralBufferSize) fail(ERR_MEMORY_OVERFLOW);
    literals_[literal_used_++] = char(ch);
  }
  n->literal_length = uint16_t(literal_used_ - n->literal_start);
  return n;
}

// The caller must have coerced both operands already. The result may be the left node itself, so
// the old pointer to it should be replaced by the returned one.
Node* ExpressionCompiler::make_binary(int16_t op, Node* left, Node* right, uint8_t type) {
  if (left->is_constant() && right->is_constant() && left->type != TYPE_STRING)
    return fold_binary(op, left, right);
  return binary_node(op, left, right, type);
}

Node* ExpressionCompiler::binary_node(int16_t op, Node* left, Node* right, uint8_t type) {
  Node* n = new_node(NODE_BINARY, type);
  n->op = op;
  n->left = left;
  n->right = right;
  return n;
}

// The result replaces the left operand's node, so folding never grows the
// pool. Relational and bitwise results are integers; +, - and * keep the
// operands' type (integer results wrap to 16 bits, as the generated
// instructions do). A fold gives what the same operation gives at run time:
// an operation that fails there (a real overflow, an integer quotient
// beyond 32767) is left to fail there, and ^ is always computed there.
Node* ExpressionCompiler::fold_binary(int16_t op, Node* left, Node* right) {
  bool real = left->type != TYPE_INTEGER;
  // Both values are copied out first, since the setters below overwrite the left node.
  double a = value_of(left), b = value_of(right);
  bool at_run_time = false;
  auto set_int = [&](int32_t v) {
    left->type = TYPE_INTEGER;
    left->int_value = int16_t(uint16_t(uint32_t(v)));
  };
  // The sum, difference or product of two 16-bit integers is exact in a double, so wrapping
  // afterwards loses nothing: 300 * 300 is 90000 and becomes 24464.
  auto set_arith = [&](double v) {
    if (!std::isfinite(v)) {
      at_run_time = true;
    } else if (real) {
      left->type = TYPE_DOUBLE;
      left->real_value = v;
    } else {
      left->type = TYPE_INTEGER;
      left->int_value = truncate_to_int(v);
    }
  };
  switch (op) {
    case TOK_EQ: set_int(a == b ? -1 : 0); break;
    case TOK_LT: set_int(a < b ? -1 : 0); break;
    case TOK_GT: set_int(a > b ? -1 : 0); break;
    case TOK_LE: set_int(a <= b ? -1 : 0); break;
    case TOK_GE: set_int(a >= b ? -1 : 0); break;
    case TOK_NE: set_int(a != b ? -1 : 0); break;
    case TOK_AND: set_int(truncate_to_int(a) & truncate_to_int(b)); break;
    case TOK_OR: set_int(truncate_to_int(a) | truncate_to_int(b)); break;
    case TOK_XOR: set_int(truncate_to_int(a) ^ truncate_to_int(b)); break;
    case TOK_SHL: {
      // The count is the low byte, so 257 shifts by 1. Counts of 16 and more empty the word, and
      // handling them apart keeps the C++ shift within its defined range.
      unsigned count = uint8_t(truncate_to_int(b));
      set_int(count >= 16 ? 0 : int32_t(uint16_t(truncate_to_int(a)) << count));
      break;
    }
    case TOK_SHR: {  // logical, as the generated SHR
      unsigned count = uint8_t(truncate_to_int(b));
      set_int(count >= 16 ? 0 : int32_t(uint16_t(truncate_to_int(a)) >> count));
      break;
    }
    case TOK_PLUS: set_arith(a + b); break;
    case TOK_MINUS: set_arith(a - b); break;
    case TOK_STAR: set_arith(a * b); break;
    case TOK_SLASH:
      // A constant divisor of zero is refused during compilation instead of being left to the run
      // time.
      if (b == 0) fail(ERR_INVALID_EXPRESSION);
      set_arith(a / b);
      break;
    case TOK_BACKSLASH:
    case TOK_MOD: {
      int32_t x = truncate_to_int(a), y = truncate_to_int(b);
      if (y == 0) fail(ERR_INVALID_EXPRESSION);
      if (x / y > 32767) {  // -32768 by -1: the divide error
        at_run_time = true;
        break;
      }
      // C++ division truncates toward zero and the remainder takes the dividend's sign, so -7 MOD
      // 3 is -1.
      set_int(op == TOK_MOD ? x % y : x / y);
      break;
    }
    default:  // ^
      at_run_time = true;
      break;
  }
  // No setter has changed the operands on this path, so they can go into an ordinary node with
  // their original values.
  if (at_run_time) return binary_node(op, left, right, left->type);
  // The right operand, made last, goes back to the pool: a run of constant
  // operands costs one node however long it is.
  if (pool_used_ > 0 && right == &pool_[pool_used_ - 1]) --pool_used_;
  return left;
}

Node* ExpressionCompiler::make_negate(Node* operand) {
  if (operand->type == TYPE_STRING) fail(ERR_TYPE_MISMATCH);
  // Negation happens in 32 bits and then wraps, so -32768 stays -32768. The real case multiplies
  // by -1, the same operation the generator emits for a real variable.
  if (operand->is_constant()) {
    if (operand->type == TYPE_INTEGER)
      operand->int_value = int16_t(uint16_t(-int32_t(operand->int_value)));
    else
      operand->real_value *= -1.0;
    return operand;
  }
  Node* n = new_node(NODE_NEGATE, operand->type);
  n->op = TOK_MINUS;
  n->left = operand;
  return n;
}

// Expects an integer operand, which parse_primary ensures; the complement of 5 is -6.
Node* ExpressionCompiler::make_not(Node* operand) {
  if (operand->is_constant()) {
    operand->int_value = int16_t(~operand->int_value);
    return operand;
  }
  Node* n = new_node(NODE_NOT, TYPE_INTEGER);
  n->op = TOK_NOT;
  n->left = operand;
  return n;
}

// The identifier token must just have been read, because its details come from the lexer. The
// result may be a variable, a whole array, a call or a constant, so callers that need storage must
// check the node's kind. With as_target set, a function name stands for a variable rather than
// starting a call.
Node* ExpressionCompiler::parse_variable_reference(bool as_target) {
  const CurrentIdent& id = lexer_.ident();
  SymbolRecord* sym = symbols_.reference_or_create(id);
  // A SUB has no value and no storage of its own: read or stored as a
  // variable it would address whatever its record's offset happens to be.
  if (sym->is_sub()) fail(ERR_TYPE_MISMATCH);
  if (sym->is_function() && !as_target) return parse_call(*sym, false);
  // A named constant becomes a literal node, so it folds like a number written in place.
  if (sym->is_const()) {
    if (sym->const_is_floating) return make_constant_real(sym->const_value);
    return make_constant_int(truncate_to_int(sym->const_value));
  }
  Node* n = new_node(NODE_VARIABLE, uint8_t(value_type(sym->type)));
  n->symbol = sym;
  if (sym->dims == 0) return n;
  expect(TOK_LPAREN, ERR_OPEN_PAREN_EXPECTED);
  // Empty parentheses after an array's name mean the array as a whole.
  if (lexer_.peek_token() == TOK_RPAREN) {
    lexer_.next_token();
    n->kind = NODE_WHOLE_ARRAY;
    return n;
  }
  return parse_subscripts(n);
}

// Ordinary arrays get their element byte offset as a tree built now, the
// first subscript varying fastest, so constant subscripts fold away; an
// array parameter keeps its subscripts for the bounds its caller passes.
Node* ExpressionCompiler::parse_subscripts(Node* var) {
  SymbolRecord& sym = *var->symbol;
  bool parameter = sym.storage_class == SC_PARAM;
  Node* sum = nullptr;
  // Number of elements spanned by one step of the current subscript. For bounds 0 to 10 and 0 to
  // 4, the element (3,2) gives 3, then 2 * 11, in all 25.
  int32_t m = 1;
  for (int i = 0; i < sym.dims; ++i) {
    if (i > 0) expect(TOK_COMMA, ERR_COMMA_EXPECTED);
    Node* s = coerce(parse_expression(), TYPE_INTEGER);
    if (parameter) {
      var->args[i] = s;
      continue;
    }
    Node* t = s;
    // Subtracting 0 and multiplying by 1 are left out, as they would add nodes and code to a
    // variable subscript for nothing.
    if (sym.lower[i] != 0) t = make_binary(TOK_MINUS, t, make_constant_int(sym.lower[i]), TYPE_INTEGER);
    if (m != 1) t = make_binary(TOK_STAR, t, make_constant_int(int16_t(m)), TYPE_INTEGER);
    sum = sum ? make_binary(TOK_PLUS, sum, t, TYPE_INTEGER) : t;
    m = int16_t(m * (sym.upper[i] - sym.lower[i] + 1));
  }
  expect(TOK_RPAREN, ERR_CLOSE_PAREN_EXPECTED);
  var->subscript_count = uint8_t(sym.dims);
  // The element number is scaled to bytes as the last step: number 25 with 2-byte elements is
  // offset 50. The array's base is not included, and element_address adds it.
  if (!parameter)
    var->offset_tree = make_binary(TOK_STAR, sum, make_constant_int(int16_t(element_size(sym))), TYPE_INTEGER);
  return var;
}

Node* ExpressionCompiler::parse_builtin(TokenCode token, bool string_result) {
  // In a string function the dollar sign is a token of its own and must be consumed before the
  // arguments.
  if (string_result) expect(TOK_DOLLAR, ERR_SYNTAX);
  const BuiltinRecord* rec = find_builtin(token, string_result);
  if (!rec) fail(ERR_INTERNAL_3);
  // These need the place of the argument and not its value, so the usual expression parsing is
  // bypassed.
  if (token == TOK_VARPTR || token == TOK_VARSEG) {
    expect(TOK_LPAREN, ERR_OPEN_PAREN_EXPECTED);
    Node* arg = parse_reference_argument();
    expect(TOK_RPAREN, ERR_CLOSE_PAREN_EXPECTED);
    Node* n = new_node(NODE_BUILTIN, TYPE_INTEGER);
    n->op = token;
    n->args[0] = arg;
    n->arg_types[0] = uint8_t(TYPE_NUMERIC);
    n->arg_count = 1;
    return n;
  }
  if (token == TOK_LBOUND || token == TOK_UBOUND) return parse_bound(*rec, token == TOK_UBOUND);

  Node* n = new_node(NODE_BUILTIN, uint8_t(rec->result_type));
  n->op = token;
  n->function_index = rec->index;
  n->arg_count = uint8_t(rec->argument_count);
  for (int i = 0; i < 4; ++i) n->arg_types[i] = uint8_t(rec->argument_types[i]);
  if (rec->argument_count == 0) return n;
  // RND without parentheses behaves as RND(1).
  if (token == TOK_RND && lexer_.peek_token() != TOK_LPAREN) {
    n->args[0] = make_constant_int(1);
    return n;
  }
  expect(TOK_LPAREN, ERR_OPEN_PAREN_EXPECTED);
  int first = 0;
  // The start position of INSTR is optional. A string in first place means it was left out, so 1
  // is filled in and parsing begins with the second argument.
  if (token == TOK_INSTR && operand_class(true) == TYPE_STRING) {
    n->args[0] = make_constant_int(1);
    first = 1;
  }
  for (int i = first; i < rec->argument_count; ++i) {
    if (i > first) {
      TokenCode sep = lexer_.next_token();
      // The last argument of INPUT$ and MID$ may be missing, which -1 marks for the run time. The
      // parenthesis is put back for the common check after the loop.
      if (sep == TOK_RPAREN && ((token == TOK_INPUT && i == 1) || (token == TOK_MID && i == 2))) {
        lexer_.push_back_token(sep);
        n->args[i] = make_constant_int(-1);
        break;
      }
      if (sep != TOK_COMMA) fail(ERR_COMMA_EXPECTED);
    }
    uint16_t type = rec->argument_types[i];
    if (token == TOK_STRING && i == 1 && operand_class(true) == TYPE_STRING) {
      // STRING$ accepts a string as its second argument; wrapping it in ASC supplies the integer
      // the function takes. The index set here must stay equal to the one ASC has in the table of
      // built-ins.
      Node* asc = new_node(NODE_BUILTIN, TYPE_INTEGER);
      asc->op = TOK_ASC;
      asc->function_index = 3;
      asc->arg_count = 1;
      asc->arg_types[0] = uint8_t(TYPE_STRING);
      asc->args[0] = parse_string_expression();
      n->args[i] = asc;
    } else if (type == TYPE_STRING) {
      n->args[i] = parse_string_expression();
    } else {
      n->args[i] = coerce(parse_expression(), type);
    }
  }
  expect(TOK_RPAREN, ERR_CLOSE_PAREN_EXPECTED);
  // CHR$ of a constant becomes a one-character literal, reusing the argument's node. The code is
  // cut to its low byte, so 321 gives the character 65.
  if (token == TOK_CHR && n->args[0]->is_constant()) {
    if (literal_used_ >= kLiteralBufferSize) fail(ERR_MEMORY_OVERFLOW);
    Node* lit = n->args[0];
    char ch = char(uint8_t(lit->int_value));
    lit->kind = NODE_CONSTANT;
    lit->type = TYPE_STRING;
    lit->literal_start = uint16_t(literal_used_);
    lit->literal_length = 1;
    literals_[literal_used_++] = ch;
    return lit;
  }
  return n;
}

// VARPTR and VARSEG take a variable, an element or a whole array.
Node* ExpressionCompiler::parse_reference_argument() {
  if (lexer_.next_token() != TOK_IDENT) fail(ERR_VARIABLE_EXPECTED);
  // Asked before the reference is parsed, because parse_variable_reference would report a SUB as a
  // type mismatch.
  if (const SymbolRecord* known = symbols_.find_exact(lexer_.ident()); known && known->is_sub()) fail(ERR_VARIABLE_EXPECTED);
  Node* arg = parse_variable_reference(false);  // a DEF FN name is a call: refused
  // Also turns away named constants, which come back as constant nodes without storage.
  if (arg->kind != NODE_VARIABLE && arg->kind != NODE_WHOLE_ARRAY) fail(ERR_VARIABLE_EXPECTED);
  return arg;
}

// LBOUND(name(n)) and UBOUND(name(n)).
Node* ExpressionCompiler::parse_bound(const BuiltinRecord& rec, bool upper) {
  expect(TOK_LPAREN, ERR_OPEN_PAREN_EXPECTED);
  if (lexer_.next_token() != TOK_IDENT) fail(ERR_ARRAY_NOT_VALID);
  // A pure lookup, so that asking for the bound of an unknown name does not create a variable.
  SymbolRecord* sym = symbols_.find_exact(lexer_.ident());
  if (!sym || sym->dims == 0 || sym->is_function() || sym->is_const()) fail(ERR_ARRAY_NOT_VALID);
  expect(TOK_LPAREN, ERR_OPEN_PAREN_EXPECTED);
  Node* dim = parse_expression();
  if (!dim->is_constant()) fail(ERR_CONSTANT_EXPECTED);
  // A real dimension number is truncated, not rounded: 2.7 selects dimension 2.
  int32_t d = dim->type == TYPE_INTEGER ? dim->int_value : int32_t(truncate_to_int(dim->real_value));
  if (d < 1 || d > sym->dims) fail(ERR_SUBSCRIPT_OUT_OF_RANGE);
  expect(TOK_RPAREN, ERR_CLOSE_PAREN_EXPECTED);
  expect(TOK_RPAREN, ERR_CLOSE_PAREN_EXPECTED);
  if (sym->storage_class == SC_PARAM) {
    Node* n = new_node(NODE_BUILTIN, TYPE_INTEGER);
    n->op = rec.token;
    n->symbol = sym;
    // Stored from 0, as the generator uses it to index the (lower, extent) pairs of the
    // descriptor.
    n->dimension = uint16_t(d - 1);
    n->upper = upper;
    return n;
  }
  // The dimension's own node is reused for the answer, which lets the bound take part in further
  // folding.
  dim->kind = NODE_CONSTANT;
  dim->type = TYPE_INTEGER;
  dim->int_value = upper ? sym->upper[d - 1] : sym->lower[d - 1];
  return dim;
}

// Parses the arguments against the declared parameters, whose types decide how each one is read. A
// SUB gets type 0, having no value.
Node* ExpressionCompiler::parse_call(SymbolRecord& proc, bool parentheses_optional) {
  uint8_t type = proc.is_sub() ? 0 : uint8_t(value_type(proc.type));
  if (!proc.is_sub() && type != TYPE_INTEGER && type != TYPE_DOUBLE && type != TYPE_STRING) fail(ERR_INTERNAL_3);
  Node* n = new_node(NODE_CALL, type);
  n->symbol = &proc;
  bool parens = true;
  if (parentheses_optional) {
    // Where parentheses are optional, a procedure without parameters may stand alone. Otherwise
    // even an empty pair must be written, as in a function call inside an expression.
    parens = lexer_.peek_token() == TOK_LPAREN;
    if (!parens && proc.param_count == 0) return n;
  }
  if (parens) expect(TOK_LPAREN, ERR_OPEN_PAREN_EXPECTED);
  int count = proc.param_count < kMaxCallArguments ? proc.param_count : kMaxCallArguments;
  for (int i = 0; i < count; ++i) {
    if (i > 0) expect(TOK_COMMA, ERR_COMMA_EXPECTED);
    SymbolRecord& param = *proc.params[i];
    n->arg_types[i] = uint8_t(param.type);
    if (param.type & SYM_ARRAY_PARAM) {
      TokenCode t = lexer_.next_token();
      // Remembered before the name is parsed, so that the error points at the start of the
      // argument and not past it.
      int column = lexer_.token_column();
      // Passing true keeps a function's name from being parsed as a call; the test below then
      // rejects whatever is not an array with empty parentheses.
      Node* arg = t == TOK_IDENT ? parse_variable_reference(true) : nullptr;
      if (!arg || arg->kind != NODE_WHOLE_ARRAY) fail_at(ERR_ARRAY_PARAMETER_EXPECTED, column);
      n->args[i] = arg;
    } else if (value_type(param.type) == TYPE_STRING) {
      n->args[i] = parse_string_expression();
    } else {
      n->args[i] = coerce(parse_expression(), value_type(param.type));
    }
  }
  n->arg_count = uint8_t(count);
  if (parens) expect(TOK_RPAREN, ERR_CLOSE_PAREN_EXPECTED);
  return n;
}

// Starts by emptying the pool, so it must not run while another expression's tree is still needed.
// The flag in the result tells whether the value is real.
ConstantValue ExpressionCompiler::compile_constant_expression() {
  reset_pool();
  Node* n = parse_expression();
  // Anything left to the run time is refused here, including 2 ^ 3, because powers are not folded.
  if (!n->is_constant()) fail(ERR_CONSTANT_EXPECTED);
  if (n->type == TYPE_INTEGER) return {double(n->int_value), false};
  return {n->real_value, true};
}

}  // namespace kvn
