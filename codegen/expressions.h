// The expression compiler: a recursive-descent parser builds a small tree
// of typed nodes, folding constants and inserting conversions as it goes;
// the generator then walks the tree and emits code (integers in AX, reals
// on the real stack, strings on the string stack). It also compiles
// variable loads and stores, assignments, conditions and procedure calls.
//
// Nodes come from a fixed pool owned by the compiler object and reset at
// every expression, so parsing allocates nothing.
#pragma once
#include <cstdint>
#include <exception>
#include <memory>

#include "codegen/builtins.h"
#include "codegen/code_model.h"
#include "codegen/emit.h"
#include "codegen/jumps.h"
#include "codegen/types.h"
#include "compiler/compile_options.h"
#include "compiler/errors.h"
#include "compiler/lexer.h"

namespace kvn {

class ErrorList;
class SymbolTable;
struct SymbolRecord;

enum NodeKind : uint8_t {
  NODE_NEGATE = 1,
  NODE_CONSTANT = 2,
  NODE_BINARY = 3,
  NODE_VARIABLE = 4,
  NODE_BUILTIN = 5,
  NODE_CALL = 6,
  NODE_NOT = 7,
  NODE_WHOLE_ARRAY = 8,
  NODE_CONVERT = 9,
};

constexpr int kMaxCallArguments = 8;

struct Node {
  uint8_t type = 0;  // value type of the result: 1, 2 or 4
  uint8_t kind = 0;
  // Binary, negate, NOT: operator token; convert: the wanted type;
  // built-in: function token.
  int16_t op = 0;
  // Constant.
  int16_t int_value = 0;
  double real_value = 0;
  uint16_t literal_start = 0, literal_length = 0;
  // Binary: both; unary and convert: left.
  Node* left = nullptr;
  Node* right = nullptr;
  // Variable, whole array, call; LBOUND/UBOUND of an array parameter.
  SymbolRecord* symbol = nullptr;
  uint8_t subscript_count = 0;
  Node* offset_tree = nullptr;  // ordinary arrays: element byte offset
  // Array-parameter subscripts, built-in and call arguments.
  Node* args[kMaxCallArguments] = {};
  uint8_t arg_types[kMaxCallArguments] = {};  // built-ins: types; calls: param flags
  uint8_t arg_count = 0;
  uint16_t function_index = 0;
  uint16_t dimension = 0;  // LBOUND/UBOUND of a parameter: 0-based
  bool upper = false;      // UBOUND

  bool is_constant() const { return kind == NODE_CONSTANT; }
  bool is_simple_variable() const { return kind == NODE_VARIABLE && subscript_count == 0; }
};

struct ConstantValue {
  double value = 0;
  bool is_floating = false;
};

// Assignment kinds of compile_assignment.
enum class AssignKind : uint8_t { Let, Lset, Rset };

class ExpressionCompiler {
 public:
  static constexpr int kPoolSize = 2048;
  static constexpr int kLiteralBufferSize = 4096;
  static constexpr int kMaxNesting = 600;  // parser levels, two per parenthesis
  static constexpr int kRealStackEntries = 20;

  ExpressionCompiler(Lexer& lexer, ErrorList& errors, SymbolTable& symbols, Emitter& emitter,
                     Jumps& jumps, CodeModel& model, const CompileOptions& options);
  ExpressionCompiler(const ExpressionCompiler&) = delete;
  ExpressionCompiler& operator=(const ExpressionCompiler&) = delete;

  // Resets the node pool and the literal buffer (start of an expression or
  // statement whose nodes are no longer needed).
  void reset_pool();

  // Parses, coerces to `wanted` (TYPE_NUMERIC leaves the type as parsed,
  // TYPE_STRING parses a string expression) and generates; returns the
  // value type (1, 2 or 4).
  uint16_t compile_expression(uint16_t wanted);
  // The value as the zero flag: clear exactly when the value is nonzero.
  void compile_condition();
  // A numeric expression that must fold to a constant (error 38).
  ConstantValue compile_constant_expression();

  Node* parse_expression();
  Node* parse_string_expression();
  // The identifier just read (in lexer.ident()) as a variable reference,
  // created when new; subscripts parsed, "()" giving a whole array. With
  // `as_target` a DEF FN name is its result variable instead of a call
  // (assignment targets, INPUT, READ).
  Node* parse_variable_reference(bool as_target);
  // 4 for a string operand, 2 numeric, the identifier's type for an
  // identifier; error 8 for anything else unless `lenient` (then -1).
  int operand_class(bool lenient = false);
  Node* coerce(Node* node, uint16_t wanted);

  void generate(Node* node);
  void load_variable(Node* node);
  void variable_address(Node* node);
  // Stores the expression (coerced to the target's type) into the target;
  // with `value` null the value is already in AX or on the real stack.
  void store_into_variable(Node* target, Node* value);
  // LET, implicit assignment, LSET, RSET; the target's identifier is the
  // next token.
  void compile_assignment(AssignKind kind);
  // The target symbol of the last compile_assignment (FOR uses it).
  SymbolRecord* last_target() const { return last_target_; }
  bool last_target_subscripted() const { return last_target_subscripted_; }

  // A SUB invoked as a statement: arguments follow, parentheses optional.
  void compile_sub_call(SymbolRecord& sub);
  // The call sequence with its arguments (already parsed into `call`).
  void emit_call(Node* call);

  Node* make_constant_int(int16_t v);
  Node* make_constant_real(double v);

 private:
  Node* new_node(uint8_t kind, uint8_t type);
  [[noreturn]] void fail(int n);
  [[noreturn]] void fail_at(int n, int column);
  void expect(TokenCode want, int error);

  // Parser levels.
  Node* parse_level1();
  Node* parse_level2();
  Node* parse_level3();
  Node* parse_level4();
  Node* parse_level5();
  Node* parse_primary();
  Node* parse_string_primary();
  Node* parse_string_literal();
  Node* parse_builtin(TokenCode token, bool string_result);
  Node* parse_bound(const BuiltinRecord& rec, bool upper);
  Node* parse_reference_argument();
  Node* parse_call(SymbolRecord& proc, bool parentheses_optional);
  Node* parse_subscripts(Node* var);
  Node* make_binary(int16_t op, Node* left, Node* right, uint8_t type);
  Node* binary_node(int16_t op, Node* left, Node* right, uint8_t type);
  Node* fold_binary(int16_t op, Node* left, Node* right);
  Node* make_negate(Node* operand);
  Node* make_not(Node* operand);
  // Counts parser recursion; unwinds with the error exit as well, so a
  // failed statement leaves no depth behind.
  struct NestingGuard {
    explicit NestingGuard(ExpressionCompiler& x) : x_(x) {
      if (x_.depth_ >= kMaxNesting) x_.fail(ERR_MEMORY_OVERFLOW);
      ++x_.depth_;
    }
    ~NestingGuard() { --x_.depth_; }
    ExpressionCompiler& x_;
  };
  // An error leaving generation abandons whatever the statement had on
  // the real stack.
  struct GenerateGuard {
    explicit GenerateGuard(ExpressionCompiler& x) : x_(x) { ++x_.generate_depth_; }
    ~GenerateGuard() {
      if (--x_.generate_depth_ == 0 && std::uncaught_exceptions() > 0) x_.real_depth_ = 0;
    }
    ExpressionCompiler& x_;
  };

  // Generation.
  void gen_constant(Node* n);
  void gen_binary(Node* n);
  void gen_binary_integer(Node* n);
  void gen_builtin(Node* n);
  void element_address(Node* n);
  void emit_truth(int16_t relation);
  void emit_real_constant(double v);
  void emit_string_literal(const char* text, uint16_t length);
  void real_push(int n = 1);
  void real_pop(int n = 1) { real_depth_ -= n; }
  void pass_argument(Node* arg, SymbolRecord& param);

  Lexer& lexer_;
  ErrorList& errors_;
  SymbolTable& symbols_;
  Emitter& e_;
  Jumps& j_;
  CodeModel& model_;
  const CompileOptions& options_;

  std::unique_ptr<Node[]> pool_;
  int pool_used_ = 0;
  std::unique_ptr<char[]> literals_;
  int literal_used_ = 0;
  int depth_ = 0;
  int real_depth_ = 0;
  int generate_depth_ = 0;
  SymbolRecord* last_target_ = nullptr;
  bool last_target_subscripted_ = false;
};

// How a symbol's storage appears to the emitters.
VarOperand operand_of(const SymbolRecord& symbol);

}  // namespace kvn
