// Code for expression trees, variable loads and element addresses.
#include <cstring>

#include "codegen/expressions.h"
#include "codegen/services.h"
#include "compiler/errors.h"
#include "compiler/symbols.h"

namespace kvn {

namespace {

// Turns finished expression trees into 16-bit x86 machine code. The method generate dispatches on
// the node kind and recurses into the operands, leaving an integer in AX, a real on the run-time
// real stack and a string on the string stack. Binary nodes split by result type, and integer and
// relational ones go on to a chain of operand shapes that saves registers and pushes. Variable
// loads, element addresses and built-ins build on the same convention. Real pushes and pops are
// mirrored at compile time in real_depth_, so code that moves a real must adjust the count with
// it.
bool is_relational(int16_t t) { return t >= TOK_EQ && t <= TOK_NE; }

// Relational tokens fall to the default and become a compare, which leaves its answer in the
// flags; emit_truth must follow to make it a value.
IntOp int_op(int16_t token) {
  switch (token) {
    case TOK_PLUS: return IntOp::kAdd;
    case TOK_MINUS: return IntOp::kSub;
    case TOK_AND: return IntOp::kAnd;
    case TOK_OR: return IntOp::kOr;
    case TOK_XOR: return IntOp::kXor;
    case TOK_STAR: return IntOp::kMul;
    case TOK_BACKSLASH: return IntOp::kDiv;
    case TOK_MOD: return IntOp::kMod;
    case TOK_SHL: return IntOp::kShl;
    case TOK_SHR: return IntOp::kShr;
    default: return IntOp::kCmp;
  }
}

bool is_single(const SymbolRecord& s) { return (s.type & SINGLE_FLAG) != 0; }

}  // namespace

// A parameter's frame slot holds an address rather than a value, so its operand is indirect; other
// non-local classes use the offset as an absolute address.
VarOperand operand_of(const SymbolRecord& symbol) {
  switch (symbol.storage_class) {
    case SC_LOCAL: return VarOperand::frame(symbol.offset);
    case SC_PARAM: return VarOperand::indirect(symbol.offset);
    default: return VarOperand::absolute(uint16_t(symbol.offset));
  }
}

// The real stack has 20 entries in the data-segment header, right below
// the static variables; an expression needing more would overwrite them,
// so it is refused instead.
void ExpressionCompiler::real_push(int n) {
  real_depth_ += n;
  if (real_depth_ > kRealStackEntries) fail(ERR_INVALID_EXPRESSION);
}

// The value follows the service call as inline data in the code stream, its eight bytes in the
// order the host holds them in memory.
void ExpressionCompiler::emit_real_constant(double v) {
  e_.emit_service_call(SVC_PUSH_REAL_CONST);
  e_.emit_byte(0x08);
  uint8_t bytes[8];
  std::memcpy(bytes, &v, 8);
  for (uint8_t b : bytes) e_.emit_byte(b);
  real_push();
}

// A literal carries a one-byte length; a longer one is pushed in pieces
// of at most 255 characters and joined on the string stack.
void ExpressionCompiler::emit_string_literal(const char* text, uint16_t length) {
  uint16_t done = 0;
  // The test comes last so that an empty literal still pushes one string of length 0. With 600
  // characters the pieces are 255, 255 and 90, with a join after the second and the third.
  do {
    uint16_t piece = uint16_t(length - done > 255 ? 255 : length - done);
    e_.emit_service_call(SVC_PUSH_STRING_LITERAL);
    e_.emit_byte(uint8_t(piece));
    for (uint16_t i = 0; i < piece; ++i) e_.emit_byte(uint8_t(text[done + i]));
    if (done > 0) e_.emit_service_call(SVC_CONCAT);
    done = uint16_t(done + piece);
  } while (done < length);
}

void ExpressionCompiler::gen_constant(Node* n) {
  switch (n->type) {
    case TYPE_INTEGER: e_.emit_mov_ax_imm(uint16_t(n->int_value)); break;
    case TYPE_DOUBLE: emit_real_constant(n->real_value); break;
    default: emit_string_literal(literals_.get() + n->literal_start, n->literal_length); break;
  }
}

void ExpressionCompiler::generate(Node* n) {
  GenerateGuard guard(*this);
  switch (n->kind) {
    case NODE_NEGATE:
      generate(n->left);
      if (n->type == TYPE_INTEGER) {
        e_.emit_neg_ax();
      } else {
        // The constant takes a second real entry for a moment, so negating a real can hit the
        // depth limit even where its operand fits.
        emit_real_constant(-1.0);
        e_.emit_service_call(SVC_REAL_MUL);
        real_pop();
      }
      return;
    case NODE_CONSTANT: gen_constant(n); return;
    case NODE_BINARY: gen_binary(n); return;
    case NODE_VARIABLE: load_variable(n); return;
    case NODE_BUILTIN: gen_builtin(n); return;
    case NODE_CALL: emit_call(n); return;
    case NODE_NOT:
      generate(n->left);
      e_.emit_not_ax();
      return;
    // A whole array has no value to load; it is accepted where an address is wanted, as in
    // variable_address.
    case NODE_WHOLE_ARRAY: fail(ERR_ARRAY_NOT_VALID);
    case NODE_CONVERT:
      generate(n->left);
      // The node's type is the target: a conversion to integer moves the value from the real stack
      // to AX, and the other direction moves it back, so the depth changes by one either way.
      if (n->type == TYPE_INTEGER) {
        e_.emit_service_call(SVC_REAL_TO_INT);
        real_pop();
      } else {
        e_.emit_service_call(SVC_INT_TO_REAL);
        real_push();
      }
      return;
    default: fail(ERR_INTERNAL_1);
  }
}

// Makes a BASIC truth value from the flags of the compare just emitted. AX gets -1, the
// conditional jump skips the one-byte INC AX when the relation holds, and otherwise the INC turns
// -1 into 0. MOV leaves the flags alone, so nothing that alters them may come between the compare
// and this code.
void ExpressionCompiler::emit_truth(int16_t relation) {
  uint8_t op = condition_opcode(relation);
  if (!op) fail(ERR_INTERNAL_1);
  e_.emit_mov_ax_imm(0xFFFF);
  e_.emit_bytes({op, 0x01, 0x40});
}

void ExpressionCompiler::gen_binary(Node* n) {
  // The type tested is that of the result. A comparison of two reals has an integer result and
  // therefore goes to gen_binary_integer.
  if (n->type == TYPE_DOUBLE) {
    generate(n->left);
    generate(n->right);
    switch (n->op) {
      case TOK_STAR: e_.emit_service_call(SVC_REAL_MUL); break;
      case TOK_PLUS: e_.emit_service_call(SVC_REAL_ADD); break;
      case TOK_MINUS: e_.emit_service_call(SVC_REAL_SUB); break;
      case TOK_SLASH: e_.emit_service_call(SVC_REAL_DIV); break;
      case TOK_CARET: e_.emit_service_call(SVC_REAL_POWER); break;
      default: fail(ERR_INTERNAL_1);
    }
    // Two operands are replaced by one result, a net loss of one entry.
    real_pop();
    return;
  }
  if (n->type == TYPE_STRING) {
    if (n->op != TOK_PLUS) fail(ERR_TYPE_MISMATCH);
    generate(n->left);
    generate(n->right);
    e_.emit_service_call(SVC_CONCAT);
    return;
  }
  gen_binary_integer(n);
}

// Integer and relational nodes: the first rule that applies picks the
// shortest form, so constants and plain variables become immediate and
// memory operands without a push or a run-time call.
void ExpressionCompiler::gen_binary_integer(Node* n) {
  Node* L = n->left;
  Node* R = n->right;
  int16_t op = n->op;
  bool relational = is_relational(op);

  if (L->type == TYPE_STRING) {
    if (!relational) fail(ERR_TYPE_MISMATCH);
    generate(L);
    generate(R);
    // The relation number is loaded after both operands, since generating them may overwrite AX.
    e_.emit_mov_ax_imm(uint16_t(op - TOK_EQ));
    e_.emit_service_call(SVC_COMPARE_STRINGS);
    return;
  }
  // The parser brings both sides of a comparison to one type, so looking at the right one is
  // enough. This test must precede the constant rules, which read int_value and would misread a
  // real constant.
  if (R->type == TYPE_DOUBLE) {
    if (!relational) fail(ERR_INTERNAL_1);
    generate(L);
    generate(R);
    e_.emit_service_call(SVC_REAL_COMPARE);
    // The compare uses up both reals and leaves flags, not a real result.
    real_pop(2);
    emit_truth(op);
    return;
  }
  // The right operand is in AX and the constant is the left one, so operations that are not
  // symmetric need rearranging.
  if (L->is_constant()) {
    uint16_t c = uint16_t(L->int_value);
    generate(R);
    switch (op) {
      case TOK_AND:
      case TOK_OR:
      case TOK_XOR: e_.emit_op_immediate(int_op(op), c); break;
      case TOK_SHL:
      case TOK_SHR: e_.emit_shift_constant_by_ax(c, op == TOK_SHL); break;
      case TOK_STAR: e_.emit_multiply_constant(int16_t(c)); break;
      case TOK_PLUS: e_.emit_add_immediate(int16_t(c)); break;
      case TOK_MINUS:
        // c - x is built as -x + c: with c = 7 and x = 3, AX goes from 3 to -3 to 4.
        e_.emit_neg_ax();
        e_.emit_add_immediate(int16_t(c));
        break;
      case TOK_MOD:
      case TOK_BACKSLASH:
        // Division wants the dividend in AX, so the divisor just computed there moves to BX before
        // the constant is loaded.
        e_.emit_mov_bx_ax();
        e_.emit_mov_ax_imm(c);
        e_.emit_op_bx(int_op(op));
        break;
      default:
        if (!relational) fail(ERR_INTERNAL_1);
        e_.emit_op_immediate(IntOp::kCmp, c);
        // The compare has its operands swapped, so the relation is swapped too: 5 < X is tested as
        // X > 5.
        emit_truth(mirrored_relation(op));
    }
    return;
  }
  if (R->is_constant()) {
    generate(L);
    e_.emit_op_immediate(int_op(op), uint16_t(R->int_value));
    if (relational) emit_truth(op);
    return;
  }
  if (R->is_simple_variable()) {
    if (L->is_simple_variable()) {
      e_.emit_load_ax(operand_of(*L->symbol));
      e_.emit_op_memory(int_op(op), operand_of(*R->symbol));
    } else {
      generate(L);
      // The left value stays in AX while the variable is fetched into BX.
      e_.emit_load_bx(operand_of(*R->symbol));
      e_.emit_op_bx(int_op(op));
    }
    if (relational) emit_truth(op);
    return;
  }
  // Loading a parameter goes through BX, which would lose the right
  // operand kept there; such a left operand takes the push/pop form.
  if (L->is_simple_variable() && L->symbol->storage_class != SC_PARAM) {
    generate(R);
    e_.emit_mov_bx_ax();
    e_.emit_load_ax(operand_of(*L->symbol));
  } else {
    // The right operand's code runs before the left's here, unlike for reals and strings. Its
    // value waits on the CPU stack because generating the left side may use BX.
    generate(R);
    e_.emit_push_ax();
    generate(L);
    e_.emit_pop_bx();
  }
  e_.emit_op_bx(int_op(op));
  if (relational) emit_truth(op);
}

void ExpressionCompiler::load_variable(Node* n) {
  SymbolRecord& sym = *n->symbol;
  uint8_t type = uint8_t(value_type(sym.type));
  if (n->subscript_count > 0) {
    element_address(n);
    if (type == TYPE_INTEGER) {
      e_.emit_mov_bx_ax();
      e_.emit_mov_ax_bx_ptr();
    } else if (type == TYPE_DOUBLE) {
      e_.emit_push_real(is_single(sym), false);
      real_push();
    } else if (sym.fixed_length) {
      // The service takes the address in AX and the length in CX, as a fixed string's length is
      // known from its symbol.
      e_.emit_mov_cx_imm(sym.fixed_length);
      e_.emit_service_call(SVC_PUSH_FIXED_STRING);
    } else {
      e_.emit_service_call(SVC_PUSH_STRING);
    }
    return;
  }
  bool local = sym.storage_class == SC_LOCAL;
  if (type == TYPE_INTEGER) {
    e_.emit_load_ax(operand_of(sym));
  } else if (type == TYPE_DOUBLE) {
    // The local services take the BP-relative offset itself.
    if (local)
      e_.emit_mov_ax_imm(uint16_t(sym.offset));
    else
      variable_address(n);
    e_.emit_push_real(is_single(sym), local);
    real_push();
  } else {
    variable_address(n);
    if (sym.fixed_length) {
      e_.emit_mov_cx_imm(sym.fixed_length);
      e_.emit_service_call(local ? SVC_PUSH_STACK_FIXED_STRING : SVC_PUSH_FIXED_STRING);
    } else {
      e_.emit_service_call(SVC_PUSH_STRING);
    }
  }
}

// Leaves in AX what the load services and VARPTR use to find the variable, without reading a
// numeric value.
void ExpressionCompiler::variable_address(Node* n) {
  SymbolRecord& sym = *n->symbol;
  if (n->kind == NODE_WHOLE_ARRAY) {
    e_.emit_mov_ax_imm(uint16_t(sym.offset));
    return;
  }
  if (n->subscript_count > 0) return element_address(n);
  if (sym.storage_class == SC_LOCAL && sym.is_dynamic_string()) {
    e_.emit_mov_ax_frame(sym.offset);  // the slot holds the descriptor number
    return;
  }
  e_.emit_address(operand_of(sym));
}

void ExpressionCompiler::element_address(Node* n) {
  SymbolRecord& sym = *n->symbol;
  uint16_t size = element_size(sym);
  if (sym.storage_class != SC_PARAM) {
    generate(n->offset_tree);
    // The check comes before the base is added, so AX is still a byte offset and the limit is the
    // array's total size in bytes.
    if (options_.range_check) model_.emit_range_check(uint16_t(size * sym.element_count), false);
    e_.emit_add_immediate(sym.offset);
    return;
  }
  // Bounds of an array parameter are in the caller's descriptor on the
  // frame: base, then (lower, extent) per dimension, then the count.
  uint16_t slot = uint16_t(sym.offset);
  // The running sum is parked on the CPU stack while the next subscript is computed. Each
  // subscript has its lower bound subtracted, is multiplied by the extents of the dimensions
  // before it, and is added to the popped sum. With lower bounds 0 and extents 10 and 5, (3,2)
  // gives 3, then 2 * 10 + 3 = 23.
  for (int i = 0; i < n->subscript_count; ++i) {
    generate(n->args[i]);
    e_.emit_bytes({0x2B, 0x86});
    e_.emit_word(uint16_t(slot + 2 + 4 * i));
    for (int j = 0; j < i; ++j) {
      e_.emit_bytes({0xF7, 0xAE});
      e_.emit_word(uint16_t(slot + 4 + 4 * j));
    }
    if (i > 0) e_.emit_bytes({0x5B, 0x01, 0xD8});
    if (i + 1 < n->subscript_count) e_.emit_push_ax();
  }
  // AX is still an element number here, so it is checked against the descriptor's element count
  // before scaling to bytes.
  if (options_.range_check) model_.emit_range_check(uint16_t(slot + 2 + 4 * sym.dims), true);
  e_.emit_multiply_constant(int16_t(size));
  e_.emit_bytes({0x03, 0x86});
  e_.emit_word(slot);
}

void ExpressionCompiler::gen_builtin(Node* n) {
  int16_t token = n->op;
  if (token == TOK_VARPTR) {
    variable_address(n->args[0]);
    return;
  }
  if (token == TOK_VARSEG) {
    if (n->args[0]->type == TYPE_STRING)
      e_.emit_byte(0xA1), e_.emit_word(data_header::kDescriptorSegment);
    else
      e_.emit_mov_ax_ds();
    return;
  }
  // The parser answers bounds of ordinary arrays itself; what arrives here is an array parameter,
  // read from its descriptor. The upper bound is lower + extent - 1, so 5 and 3 give 7.
  if (token == TOK_LBOUND || token == TOK_UBOUND) {
    uint16_t slot = uint16_t(n->symbol->offset);
    e_.emit_mov_ax_frame(int16_t(slot + 2 + 4 * n->dimension));
    if (n->upper) {
      e_.emit_bytes({0x03, 0x86});
      e_.emit_word(uint16_t(slot + 4 + 4 * n->dimension));
      e_.emit_bytes({0x2D, 0x01, 0x00});
    }
    return;
  }
  // These functions work on the argument in AX; for the others an integer argument is pushed on
  // the CPU stack.
  bool direct = token == TOK_CINT || token == TOK_PEEK || token == TOK_INP || token == TOK_CHR;
  int reals = 0;
  for (int i = 0; i < n->arg_count; ++i) {
    Node* arg = n->args[i];
    generate(arg);
    if (arg->type == TYPE_INTEGER && !direct) e_.emit_push_ax();
    if (arg->type == TYPE_DOUBLE) ++reals;
  }
  switch (token) {
    case TOK_CINT: return;
    case TOK_PEEK: e_.emit_peek(); return;
    case TOK_INP: e_.emit_inp(); return;
    case TOK_CHR:
      // One character and its length word pushed straight on the string
      // stack, without a service call.
      e_.emit_bytes({0x8B, 0x3E}), e_.emit_word(data_header::kStringTop);  // MOV DI,[top]
      // Stores AL at SS:[DI], then the length word 1 just above it, moving DI up by 3 in all.
      e_.emit_bytes({0x36, 0x88, 0x05, 0x47, 0x36, 0xC7, 0x05, 0x01, 0x00, 0x47, 0x47});
      e_.emit_bytes({0x89, 0x3E}), e_.emit_word(data_header::kStringTop);  // MOV [top],DI
      return;
    default: break;
  }
  // AX is loaded last, once the arguments are on their stacks; index 3 is passed as 6.
  e_.emit_mov_ax_imm(uint16_t(2 * n->function_index));
  e_.emit_service_call(n->type == TYPE_STRING ? SVC_STRING_FUNCTION : SVC_NUMERIC_FUNCTION);
  // The function consumes its real arguments, so their count comes off before a real result is
  // added.
  real_pop(reals);
  if (n->type == TYPE_DOUBLE) real_push();
}

}  // namespace kvn
