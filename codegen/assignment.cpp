// Entry points of the statement compilers: whole expressions, conditions,
// stores and assignments, and procedure calls.
#include "codegen/expressions.h"
#include "codegen/services.h"
#include "compiler/errors.h"
#include "compiler/symbols.h"

namespace kvn {

namespace {

// These are words at fixed offsets in the data segment, so the generated code reaches them with
// absolute addresses. The far slot is two words, offset first and segment second, which is the
// order an indirect far call reads them in.
constexpr uint16_t kHdrDescriptorCount = data_header::kDescriptorCount;
constexpr uint16_t kHdrCodeBase = data_header::kCodeBase;
constexpr uint16_t kHdrCallOffset = data_header::kFarSlot;
constexpr uint16_t kHdrCallSegment = data_header::kFarSlot + 2;

// True when the symbol's offset is itself a data segment address. Parameters fail the test because
// their offset names a frame slot that holds an address.
bool in_data_segment(const SymbolRecord& s) {
  return s.storage_class == SC_GLOBAL || s.storage_class == SC_STATIC || s.storage_class == SC_HIDDEN;
}

// Where a parameter's static temporary lies: in its second offset while
// the procedure is being compiled, in its storage offset once it is done.
uint16_t parameter_temporary(const SymbolRecord& p) {
  return uint16_t(p.storage_class == SC_PARAM ? p.second_offset : p.offset);
}

// Subscripted elements qualify too, since they are the same node kind. A LOCAL does not, so it is
// passed as a copy and the procedure's changes to it do not come back.
bool by_reference_candidate(const Node* arg) {
  return arg->kind == NODE_VARIABLE && arg->symbol->storage_class != SC_LOCAL;
}

}  // namespace

// The returned type tells the caller where the value was left: an integer in AX, a real on the
// real stack, a string on the string stack.
uint16_t ExpressionCompiler::compile_expression(uint16_t wanted) {
  reset_pool();
  Node* n = wanted == TYPE_STRING ? parse_string_expression() : coerce(parse_expression(), wanted);
  generate(n);
  return n->type;
}

// Leaves the processor flags set for the jump that follows. For AND, OR and XOR no test is added,
// which relies on the code from generate ending with the flags already matching the result.
void ExpressionCompiler::compile_condition() {
  reset_pool();
  Node* n = parse_expression();
  generate(n);
  if (n->kind == NODE_BINARY && (n->op == TOK_AND || n->op == TOK_OR || n->op == TOK_XOR)) return;
  if (n->type == TYPE_INTEGER) {
    e_.emit_test_ax();
  } else {
    // Zero goes on the real stack above the value and the comparison consumes both, hence the
    // count of two.
    emit_real_constant(0.0);
    e_.emit_service_call(SVC_REAL_COMPARE);
    real_pop(2);
  }
}

// A null value means the value already lies where generate would have left it, so only the store
// is emitted.
void ExpressionCompiler::store_into_variable(Node* target, Node* value) {
  SymbolRecord& sym = *target->symbol;
  uint8_t type = uint8_t(value_type(sym.type));
  bool subscripted = target->subscript_count > 0;
  if (value && type != TYPE_STRING) value = coerce(value, type);

  if (type == TYPE_INTEGER) {
    if (value && value->is_constant()) {
      uint16_t c = uint16_t(value->int_value);
      if (!subscripted) {
        e_.emit_store_immediate(operand_of(sym), c);
      } else {
        element_address(target);
        e_.emit_mov_bx_ax();
        // C7 07 is MOV WORD [BX], imm16. The address had to move to BX because 16-bit code cannot
        // address memory through AX.
        e_.emit_bytes({0xC7, 0x07});
        e_.emit_word(c);
      }
      return;
    }
    // v = v + e and v = v - e update the variable in place.
    if (value && !subscripted && in_data_segment(sym) && value->kind == NODE_BINARY &&
        value->type == TYPE_INTEGER && (value->op == TOK_PLUS || value->op == TOK_MINUS) &&
        value->left->is_simple_variable() && value->left->symbol == &sym) {
      // Only the left operand may be the target: N% = N% + 1 becomes one add to memory, while N% =
      // 1 + N% takes the general path below.
      uint16_t addr = uint16_t(sym.offset);
      Node* e = value->right;
      if (e->is_constant()) {
        // Negating in 32 bits avoids overflow: subtracting 5 adds -5, and subtracting -32768 gives
        // 32768, which wraps to -32768, the same change modulo 65536.
        int16_t c = value->op == TOK_MINUS ? int16_t(uint16_t(-int32_t(e->int_value))) : e->int_value;
        e_.emit_add_to_memory(addr, c);
      } else {
        generate(e);
        if (value->op == TOK_PLUS)
          e_.emit_add_memory_ax(VarOperand::absolute(addr));
        else
          e_.emit_sub_memory_ax(VarOperand::absolute(addr));
      }
      return;
    }
    if (value) generate(value);
    if (!subscripted) {
      e_.emit_store_ax(operand_of(sym));
    } else {
      // Computing the element's address overwrites AX, so the value waits on the processor stack
      // and is popped straight into the element.
      e_.emit_push_ax();
      element_address(target);
      e_.emit_mov_bx_ax();
      e_.emit_pop_bx_ptr();
    }
    return;
  }

  if (type == TYPE_DOUBLE) {
    bool constant = value && value->is_constant();
    if (value) generate(value);
    bool single = (sym.type & SINGLE_FLAG) != 0;
    if (subscripted) {
      element_address(target);
      // Both branches leave the element's address on the processor stack, where emit_pop_real
      // expects it.
      if (constant) {
        e_.emit_push_ax();
      } else {
        e_.emit_mov_bx_ax();
        e_.emit_push_bx();
      }
      e_.emit_pop_real(single, false);
    } else if (sym.storage_class == SC_PARAM) {
      // The parameter's frame slot holds the address of the real, not the real itself, so the
      // slot's content is pushed.
      e_.emit_mov_ax_frame(sym.offset);
      e_.emit_push_ax();
      e_.emit_pop_real(single, false);
    } else {
      e_.emit_push_constant(uint16_t(sym.offset));
      e_.emit_pop_real(single, sym.storage_class == SC_LOCAL);
    }
    real_pop();
    return;
  }
  // A string: the value on the string stack goes into the target as LET
  // stores it (INPUT and READ leave theirs there).
  if (value) {
    if (value->type != TYPE_STRING) fail(ERR_TYPE_MISMATCH);
    generate(value);
  }
  // The address comes after the value because generating the string could overwrite AX, in which
  // the store service takes the target.
  variable_address(target);
  if (sym.fixed_length) {
    e_.emit_mov_cx_imm(sym.fixed_length);
    e_.emit_service_call(SVC_STORE_FIXED_STRING);
  } else {
    e_.emit_service_call(SVC_STORE_STRING);
  }
}

void ExpressionCompiler::compile_assignment(AssignKind kind) {
  reset_pool();
  if (lexer_.next_token() != TOK_IDENT) fail(ERR_VARIABLE_EXPECTED);
  // The column is kept before the reference is parsed, so that both errors below point at the name
  // and not at what follows its subscripts.
  int column = lexer_.token_column();
  Node* target = parse_variable_reference(true);
  if (target->kind == NODE_WHOLE_ARRAY) fail_at(ERR_ARRAY_NOT_VALID, column);
  if (target->kind != NODE_VARIABLE) fail_at(ERR_VARIABLE_EXPECTED, column);
  SymbolRecord& sym = *target->symbol;
  last_target_ = &sym;
  last_target_subscripted_ = target->subscript_count > 0;
  bool string_target = value_type(sym.type) == TYPE_STRING;
  if (kind != AssignKind::Let && !string_target) fail(ERR_TYPE_MISMATCH);
  expect(TOK_EQ, ERR_EQUAL_SIGN_EXPECTED);

  if (!string_target) {
    store_into_variable(target, parse_expression());
    return;
  }
  generate(parse_string_expression());
  variable_address(target);
  if (sym.fixed_length) {
    // LSET and RSET on a fixed-length string store exactly like LET.
    e_.emit_mov_cx_imm(sym.fixed_length);
    e_.emit_service_call(SVC_STORE_FIXED_STRING);
  } else if (kind == AssignKind::Let) {
    e_.emit_service_call(SVC_STORE_STRING);
  } else {
    e_.emit_service_call(kind == AssignKind::Lset ? SVC_LSET : SVC_RSET);
  }
}

void ExpressionCompiler::compile_sub_call(SymbolRecord& sub) {
  reset_pool();
  emit_call(parse_call(sub, true));
}

// Except for arrays, each argument ends up as one pushed word, the address of a value. A variable
// is passed directly only if its type matches the parameter's, since the procedure works through
// that address in its own type; anything else is copied first and the copy's address passed.
void ExpressionCompiler::pass_argument(Node* arg, SymbolRecord& param) {
  if (param.type & SYM_ARRAY_PARAM) {
    SymbolRecord& a = *arg->symbol;
    if (a.storage_class == SC_PARAM) {
      // Passing on an array parameter: its caller's descriptor, word by
      // word from the top (count) down to the base.
      int dims = a.dims;
      auto push_slot = [&](int disp) {
        e_.emit_bytes({0xFF, 0xB6});
        e_.emit_word(uint16_t(a.offset + disp));
      };
      // With two dimensions this pushes the slots at +10, +8, +6, +4, +2 and +0: element count,
      // then size and lower bound of the second dimension, the same for the first, and the base.
      // The direct case below must push the same order.
      push_slot(2 + 4 * dims);
      for (int d = dims - 1; d >= 0; --d) {
        push_slot(4 + 4 * d);
        push_slot(2 + 4 * d);
      }
      push_slot(0);
      return;
    }
    e_.emit_push_constant(a.element_count);
    for (int d = a.dims - 1; d >= 0; --d) {
      // The size is pushed, not the upper bound: -5 to 5 gives 11.
      e_.emit_push_constant(uint16_t(a.upper[d] - a.lower[d] + 1));
      e_.emit_push_constant(uint16_t(a.lower[d]));
    }
    e_.emit_push_constant(uint16_t(a.offset));
    return;
  }
  uint16_t temp = parameter_temporary(param);
  switch (value_type(param.type)) {
    case TYPE_STRING:
      if (param.fixed_length == 0) {
        if (by_reference_candidate(arg) && arg->symbol->fixed_length == 0) {
          variable_address(arg);
          e_.emit_push_ax();
          return;
        }
        generate(arg);
        // The service returns the new descriptor's address in AX. The push keeps it as the
        // argument, and AX still holds it for the store that follows.
        e_.emit_service_call(SVC_NEW_DESCRIPTOR);
        e_.emit_push_ax();
        e_.emit_service_call(SVC_STORE_STRING);
        return;
      }
      if (by_reference_candidate(arg) && arg->symbol->fixed_length == param.fixed_length) {
        variable_address(arg);
        e_.emit_push_ax();
        return;
      }
      generate(arg);
      e_.emit_mov_ax_imm(temp);
      e_.emit_push_ax();
      e_.emit_mov_cx_imm(param.fixed_length);
      e_.emit_service_call(SVC_STORE_FIXED_STRING);
      return;
    case TYPE_INTEGER:
      if (by_reference_candidate(arg) && value_type(arg->symbol->type) == TYPE_INTEGER) {
        variable_address(arg);
        e_.emit_push_ax();
        return;
      }
      generate(arg);
      e_.emit_store_ax(VarOperand::absolute(temp));
      e_.emit_mov_ax_imm(temp);
      e_.emit_push_ax();
      return;
    default: {
      bool single = (param.type & SINGLE_FLAG) != 0;
      if (by_reference_candidate(arg) && value_type(arg->symbol->type) == TYPE_DOUBLE &&
          (arg->symbol->type & SINGLE_FLAG) == (param.type & SINGLE_FLAG)) {
        variable_address(arg);
        e_.emit_push_ax();
        return;
      }
      generate(arg);
      e_.emit_mov_ax_imm(temp);
      e_.emit_push_ax();
      // Pushed twice: emit_pop_real uses up one copy of the address and the other remains as the
      // argument.
      e_.emit_push_ax();
      e_.emit_pop_real(single, false);
      real_pop();
      return;
    }
  }
}

// The descriptor count is saved beneath the arguments and popped right after the call, so the
// procedure must remove its own arguments on return.
void ExpressionCompiler::emit_call(Node* call) {
  SymbolRecord& proc = *call->symbol;
  e_.emit_push_memory(kHdrDescriptorCount);
  for (int i = 0; i < call->arg_count; ++i) pass_argument(call->args[i], *proc.params[i]);
  // The slot is filled only after the arguments, because a function call inside one of them uses
  // the same slot. The segment is added at run time to the code base.
  e_.emit_load_ax(VarOperand::absolute(kHdrCodeBase));
  e_.emit_add_immediate(int16_t(proc.proc_segment));
  e_.emit_store_ax(VarOperand::absolute(kHdrCallSegment));
  e_.emit_mov_mem_imm(kHdrCallOffset, proc.proc_entry);
  e_.emit_bytes({0xFF, 0x1E}), e_.emit_word(kHdrCallOffset);  // CALL FAR [slot]
  // Dynamic descriptors taken during the call are released with it.
  e_.emit_pop_memory(kHdrDescriptorCount);
  // A real result arrives on the real stack and must be counted there; an integer one stays in AX,
  // which the pop above leaves alone.
  if (call->type == TYPE_DOUBLE) real_push();
}

}  // namespace kvn
