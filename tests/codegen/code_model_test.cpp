/*
 * Compares the machine code for procedure frames, the main program's start, statement prologues,
 * range checks and calls byte for byte with hex strings. Each test takes a new fixture, notes the
 * current code position, calls the model or compiles a source line, and reads the result back from
 * memory. Some words get their final value only after they are first emitted, such as the exit
 * jump, the frame size and the RESUME NEXT address, so the order of calls matters. Variable
 * addresses in the expected bytes follow from the order of declaration.
 */
#include <gtest/gtest.h>

#include "codegen/services.h"
#include "tests/codegen/expr_fixture.h"

namespace kvn {
namespace {

using test::cat;
using test::ExprFixture;
using test::svc;

// 23 bytes. EB 06 at 0 jumps to 8, over the exit jump at 5, whose target is still open. From 8 on,
// AX and the word at 30h are pushed, BP is saved and set, and ADD SP at 16 makes room for locals.
// The last instruction stores SP at [BP+4], which is the slot the pushed AX reserved.
const std::string kHead =
    "EB 06 90 00 00 E9 FF FF 50 FF 36 30 00 55 89 E5 81 C4 00 00 89 66 04";

// Reads memory at the time of the call, so words patched since they were emitted show their new
// value. The end is exclusive, and an empty range gives "".
std::string bytes_at(const ExprFixture& f, uint32_t from, uint32_t to) {
  std::vector<uint8_t> out;
  for (uint32_t a = from; a < to; ++a) out.push_back(f.memory.read8(a));
  return test::to_hex(out);
}

TEST(ProcedureShape, HeadPrologueAndEpilogue) {
  ExprFixture f;
  uint32_t start = f.code.linear();
  f.model.emit_procedure_head();
  EXPECT_EQ(bytes_at(f, start, f.code.linear()), kHead);
  // The argument is the number of parameter bytes that RETF removes, here CA 06 00. Before it, ADD
  // SP,4 drops the two words pushed ahead of BP.
  f.model.end_procedure(6);
  // Exit jump from 5 to the epilogue at 0x17; no locals keeps 81 C4 00 00.
  EXPECT_EQ(bytes_at(f, start, start + 32),
            "EB 06 90 00 00 EB 10 90 50 FF 36 30 00 55 89 E5 81 C4 00 00 89 66 04 "
            "89 EC 5D 83 C4 04 CA 06 00");
  EXPECT_EQ(f.code.offset(), 0);
  EXPECT_EQ(f.code.linear(), start + 32);  // the next procedure on its own paragraph
}

// Locals grow down from BP: 2 bytes give -2, 8 more give -10. That total lands in the ADD SP
// operand as F6 FF. The epilogue needs no size, because MOV SP,BP drops a frame of any length.
TEST(ProcedureShape, LocalsSizeTheFrame) {
  ExprFixture f;
  uint32_t start = f.code.linear();
  f.model.emit_procedure_head();
  EXPECT_EQ(f.model.reserve_local(2), -2);
  EXPECT_EQ(f.model.reserve_local(8), -10);
  f.model.end_procedure(12);
  EXPECT_EQ(bytes_at(f, start + 16, start + 20), "81 C4 F6 FF");
  EXPECT_EQ(bytes_at(f, start + 23, start + 32), "89 EC 5D 83 C4 04 CA 0C 00");
}

// The exit jump must land on the load of the result, not behind it, or leaving early would return
// without a value. An integer comes back in AX; for the other types AX gets the address and a
// service does the push.
TEST(ProcedureShape, FunctionResultFollowsTheBody) {
  struct Case {
    uint16_t type;
    int16_t where;
    std::string load;
  };
  const Case cases[] = {
      {TYPE_INTEGER, 0xE0, "A1 E0 00"},
      {TYPE_SINGLE, 0xE0, cat({"B8 E0 00", svc(SVC_PUSH_SINGLE)})},
      {TYPE_DOUBLE, 0xE0, cat({"B8 E0 00", svc(SVC_PUSH_DOUBLE)})},
      {TYPE_STRING, 40, cat({"B8 28 00", svc(SVC_PUSH_STRING)})},
  };
  for (const auto& c : cases) {
    ExprFixture f;
    uint32_t start = f.code.linear();
    f.model.emit_procedure_head();
    SymbolRecord& fn = f.declare("FNA", uint16_t(c.type | SYM_FUNCTION));
    fn.offset = c.where;
    f.model.emit_function_result(fn);
    uint32_t end_of_load = f.code.linear();
    f.model.end_procedure(0);
    EXPECT_EQ(bytes_at(f, start + 5, start + 8), "EB 10 90");  // to the load at 0x17
    EXPECT_EQ(bytes_at(f, start + 23, end_of_load), c.load);
    EXPECT_EQ(bytes_at(f, end_of_load, end_of_load + 9), "89 EC 5D 83 C4 04 CA 00 00");
  }
}

// AX tells the start service the line number under the debugger and 0 otherwise. With line numbers
// alone AX stays 0 and the line is stored at 26h after the call.
TEST(MainProgram, StartWithAndWithoutDebugger) {
  {
    ExprFixture f;
    uint32_t start = f.code.linear();
    f.model.begin_main_program(1);
    EXPECT_EQ(bytes_at(f, start, f.code.linear()), cat({kHead, "B8 00 00", svc(SVC_PROGRAM_START)}));
    EXPECT_TRUE(f.model.has_main_program());
    EXPECT_EQ(f.model.program_entry().linear(), start);
  }
  {
    ExprFixture f;
    f.options.debugger = 1;
    f.model.set_line_flags(0x70000, 10);
    uint32_t start = f.code.linear();
    f.model.begin_main_program(1);
    // The line goes to the run-time in AX; no INT 18h for this line.
    EXPECT_EQ(bytes_at(f, start, f.code.linear()), cat({kHead, "B8 01 00", svc(SVC_PROGRAM_START)}));
    EXPECT_EQ(f.memory.read8(0x70000), 1);
    uint32_t next = f.code.linear();
    f.model.emit_statement_prologue(true, 1);
    EXPECT_EQ(bytes_at(f, next, f.code.linear()), "");
    f.model.emit_statement_prologue(true, 2);
    EXPECT_EQ(bytes_at(f, next, f.code.linear()), "C7 06 26 00 02 00 CD 18");
    EXPECT_EQ(f.memory.read8(0x70001), 1);
  }
  {
    ExprFixture f;
    f.options.line_numbers = 1;
    uint32_t start = f.code.linear();
    f.model.begin_main_program(3);
    EXPECT_EQ(bytes_at(f, start, f.code.linear()),
              cat({kHead, "B8 00 00", svc(SVC_PROGRAM_START), "C7 06 26 00 03 00"}));
  }
}

// The parts have a fixed order: statement address to 22h, RESUME NEXT address to 24h, line to 26h,
// INT 18h, INT 48h. The RESUME NEXT word is 0 here because no statement follows to supply it.
TEST(StatementPrologue, EachOption) {
  struct Case {
    const char* name;
    CompileOptions options;
    const char* bytes;  // prologue at offset 0x40 for line 7
  };
  const Case cases[] = {
      {"none", {}, ""},
      {"on error", {.on_error = 1}, "C7 06 22 00 40 00"},
      {"resume next", {.on_error = 1, .resume_next = 1}, "C7 06 22 00 40 00 C7 06 24 00 00 00"},
      {"line numbers", {.line_numbers = 1}, "C7 06 26 00 07 00"},
      {"debugger", {.debugger = 1}, "C7 06 26 00 07 00 CD 18"},
      {"debugger wins over line numbers", {.debugger = 1, .line_numbers = 1}, "C7 06 26 00 07 00 CD 18"},
      {"events", {.events = 1}, "CD 48"},
      {"all", {1, 0, 1, 1, 1, 1}, "C7 06 22 00 40 00 C7 06 24 00 00 00 C7 06 26 00 07 00 CD 18 CD 48"},
  };
  for (const auto& c : cases) {
    ExprFixture f;
    f.options = c.options;
    // The filler makes the statement's own address 0x40, which can be told apart from an unset
    // word.
    for (int i = 0; i < 0x40; ++i) f.e.emit_byte(0x90);
    uint32_t from = f.code.linear();
    f.model.emit_statement_prologue(true, 7);
    EXPECT_EQ(bytes_at(f, from, f.code.linear()), c.bytes) << c.name;
  }
}

// INT 48h belongs to the statement and the line record to a change of line: four calls give four
// CD 48 but only two records.
TEST(StatementPrologue, OneLineRecordPerLineAndNoneForIncludes) {
  ExprFixture f;
  f.options.line_numbers = 1;
  f.options.events = 1;
  uint32_t from = f.code.linear();
  f.model.emit_statement_prologue(true, 4);
  f.model.emit_statement_prologue(true, 4);
  f.model.emit_statement_prologue(true, 4, false);
  f.model.emit_statement_prologue(true, 5);
  EXPECT_EQ(bytes_at(f, from, f.code.linear()), "C7 06 26 00 04 00 CD 48 CD 48 CD 48 C7 06 26 00 05 00 CD 48");
}

// Each prologue takes 12 bytes, with the RESUME NEXT operand at 10. So the first ends at 12, two
// NOPs bring the second to 14, and 14 + 12 + 1 puts the closing part at 27. Each part fills in the
// operand its predecessor left open.
TEST(StatementPrologue, ResumeNextHoldsTheFollowingStatement) {
  ExprFixture f;
  f.options.on_error = 1;
  f.options.resume_next = 1;
  uint32_t base = f.code.linear();
  f.model.emit_statement_prologue(true, 1);  // at 0
  f.e.emit_bytes({0x90, 0x90});
  f.model.emit_statement_prologue(true, 2);  // at 14
  f.e.emit_byte(0x90);
  f.model.emit_on_error_part();  // the closing END sequence at 27
  EXPECT_EQ(f.memory.read16(base + 10), 14);
  EXPECT_EQ(f.memory.read16(base + 14 + 10), 27);
  EXPECT_EQ(f.memory.read16(base + 27 + 4), 27);
}

// JB compares unsigned, so one test catches both ends: a negative index looks like a large number.
// The limit is exclusive, 19 passes and 20 fails. The jump skips 10 bytes, 3 for the error number
// and 7 for the service call. AX keeps the index, since DX holds the compared copy.
TEST(RangeCheck, ArrayAndParameterForms) {
  ExprFixture f;
  uint32_t from = f.code.linear();
  f.model.emit_range_check(20, false);
  EXPECT_EQ(bytes_at(f, from, f.code.linear()), cat({"89 C2 81 FA 14 00 72 0A B8 01 00", svc(SVC_ERROR)}));
  from = f.code.linear();
  f.model.emit_range_check(0x16, true);
  EXPECT_EQ(bytes_at(f, from, f.code.linear()), cat({"89 C2 3B 96 16 00 72 0A B8 01 00", svc(SVC_ERROR)}));
}

// A SUB with one parameter of every kind, at paragraph 2 of the code.
struct CallFixture : ExprFixture {
  SymbolRecord* sub;
  CallFixture() {
    sub = &declare("P", TYPE_SUB);
    sub->proc_segment = 2;
    // Appends in argument order. temp is the address of the temporary for a value argument; the
    // dynamic string has 0 because it gets a new descriptor instead.
    auto param = [&](const char* name, uint16_t type, int16_t slot, int16_t temp) {
      SymbolRecord& p = declare(name, type, SC_PARAM);
      p.offset = slot;
      p.second_offset = temp;
      sub->params[sub->param_count++] = &p;
      return &p;
    };
    param("PI", TYPE_INTEGER, 26, 0x100);
    param("PR", TYPE_DOUBLE, 24, 0x102);
    param("PS", TYPE_STRING, 22, 0);
    param("PF", TYPE_STRING, 20, 0x10A)->fixed_length = 4;
    SymbolRecord* pa = param("PA", TYPE_INTEGER | SYM_ARRAY_PARAM, 10, 0);
    pa->dims = 2;
    // 30 bytes from D4 put G$ at F2 and the first variable of a test at F6; another declaration
    // before these would shift the expected bytes.
    declare_array("M", TYPE_INTEGER, {{1, 3}, {0, 4}});  // 15 integers at D4
    SymbolRecord& g = declare("G", TYPE_STRING);
    g.fixed_length = 4;
    symbols.allocate_storage(g);  // F2
  }
};

// The far pointer is built at 1Ch: offset 0, and the segment from 1Ah plus one INC per paragraph,
// two for proc_segment 2. The final POP restores the word at 0Eh that was pushed before the
// arguments.
const std::string kCallTail = "A1 1A 00 40 40 A3 1E 00 C7 06 1C 00 00 00 FF 1E 1C 00 8F 06 0E 00";
// Six words for M%: 15 elements, then size and lower bound of the last dimension (5, 0) and of the
// first (3, 1), and the address last.
const std::string kArray = "BA 0F 00 52 BA 05 00 52 BA 00 00 52 BA 03 00 52 BA 01 00 52 BA D4 00 52";

TEST(Calls, ArgumentsByReference) {
  CallFixture f;
  // X% F6, Y# F8, B$ descriptor 32.
  auto out = f.run("P X%, Y#, B$, G$, M%()", [&] { f.lexer.next_token(), f.x.compile_sub_call(*f.sub); });
  ASSERT_EQ(out.error, 0) << out.column;
  EXPECT_EQ(out.bytes, cat({"FF 36 0E 00 B8 F6 00 50 B8 F8 00 50 B8 20 00 50 B8 F2 00 50", kArray, kCallTail}));
}

// Each value goes to a temporary whose address is passed. The double's address is pushed twice:
// the store service uses up one, the other stays as the argument.
TEST(Calls, ArgumentsByValueThroughTemporaries) {
  CallFixture f;
  auto out = f.run("P(1, 2, \"x\", \"y\", M%())", [&] { f.lexer.next_token(), f.x.compile_sub_call(*f.sub); });
  ASSERT_EQ(out.error, 0) << out.column;
  EXPECT_EQ(out.bytes,
            cat({"FF 36 0E 00", "B8 01 00 A3 00 01 B8 00 01 50",
                 svc(SVC_PUSH_REAL_CONST), "08 00 00 00 00 00 00 00 40 B8 02 01 50 50", svc(SVC_POP_DOUBLE),
                 svc(SVC_PUSH_STRING_LITERAL), "01 78", svc(SVC_NEW_DESCRIPTOR), "50", svc(SVC_STORE_STRING),
                 svc(SVC_PUSH_STRING_LITERAL), "01 79 B8 0A 01 50 B9 04 00", svc(SVC_STORE_FIXED_STRING),
                 kArray, kCallTail}));
}

// The callee gets the address of a copy, and nothing after the call copies it back, so its changes
// don't reach these variables.
TEST(Calls, VariablesThatCannotPassByReference) {
  CallFixture f;
  SymbolRecord& loc = f.declare("L", TYPE_INTEGER, SC_LOCAL);
  loc.offset = -2;
  // A local integer, a single for a double parameter, a fixed string of
  // another length for the dynamic one, a dynamic one for the fixed one.
  SymbolRecord& h = f.declare("H", TYPE_STRING);
  h.fixed_length = 3;
  f.symbols.allocate_storage(h);  // F6
  auto out = f.run("P L%, Z!, H$, B$, M%()", [&] { f.lexer.next_token(), f.x.compile_sub_call(*f.sub); });
  ASSERT_EQ(out.error, 0) << out.column;
  // Z! at F9 (after H$'s three bytes), B$ descriptor 32.
  EXPECT_EQ(out.bytes,
            cat({"FF 36 0E 00", "8B 86 FE FF A3 00 01 B8 00 01 50", "B8 F9 00", svc(SVC_PUSH_SINGLE),
                 "B8 02 01 50 50", svc(SVC_POP_DOUBLE), "B8 F6 00 B9 03 00", svc(SVC_PUSH_FIXED_STRING),
                 svc(SVC_NEW_DESCRIPTOR), "50", svc(SVC_STORE_STRING), "B8 20 00", svc(SVC_PUSH_STRING),
                 "B8 0A 01 50 B9 04 00", svc(SVC_STORE_FIXED_STRING), kArray, kCallTail}));
}

TEST(Calls, ArgumentErrors) {
  struct Case {
    const char* source;
    int error;
    // Columns count from 0. For the missing comma and the missing parenthesis it is the place
    // where the token was expected, 22 being the end of that line.
    int column;  // the argument's start (the blank before it)
  };
  const Case cases[] = {
      {"P 1, 2, \"x\", \"y\", 5", 40, 17},
      {"P 1, 2, \"x\", \"y\", M%(1, 1)", 40, 17},
      {"P 1, 2, 3, \"y\", M%()", 6, 7},
      {"P 1, 2, \"x\" \"y\", M%()", 1, 11},
      {"P(1, 2, \"x\", \"y\", M%()", 5, 22},
      {"P 1, A$, \"x\", \"y\", M%()", 6, 4},
  };
  for (const auto& c : cases) {
    CallFixture f;
    auto out = f.run(c.source, [&] { f.lexer.next_token(), f.x.compile_sub_call(*f.sub); });
    EXPECT_EQ(out.error, c.error) << c.source;
    EXPECT_EQ(out.column, c.column) << c.source;
  }
}

// The result arrives in AX, which restoring 0Eh leaves alone, so + 1 is a plain INC AX. Calling
// without the argument is error 7.
TEST(Calls, FunctionInAnExpression) {
  ExprFixture f;
  SymbolRecord& fn = f.declare("FNA", TYPE_INTEGER | SYM_FUNCTION);
  fn.offset = 0xD4;
  fn.proc_segment = 1;
  // The temporary comes from offset here, while an SC_PARAM symbol supplies it in second_offset.
  SymbolRecord& p = f.declare("N", TYPE_INTEGER, SC_HIDDEN);
  p.offset = 0xD6;  // a compiled procedure keeps its temporary here
  fn.params[fn.param_count++] = &p;
  auto out = f.assign("X% = FNA%(3) + 1");
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(out.bytes, "FF 36 0E 00 B8 03 00 A3 D6 00 B8 D6 00 50 A1 1A 00 40 A3 1E 00 C7 06 1C 00 00 00 "
                       "FF 1E 1C 00 8F 06 0E 00 40 A3 D4 00");
  EXPECT_EQ(f.assign("X% = FNA%").error, 7);
}

}  // namespace
}  // namespace kvn
