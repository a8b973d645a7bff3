/*
 * Compiles short source texts and compares the emitted 8086 code, or the error number and column,
 * with what is expected. Expected code is text made of hex pairs: literal instruction bytes, svc()
 * for a service call, and cat() to join the parts with single blanks. Integer values travel in AX,
 * while reals and strings wait on stacks of their own. Simple tables give each row a fresh
 * ExprFixture, so addresses start again at 0xD4; the array and storage tables share one fixture,
 * where each new name takes the next address and row order is part of the expectation. The closing
 * tests drive the compiler to its limits and check that a failed text leaves it usable for the
 * next.
 */
#include <gtest/gtest.h>

#include "codegen/services.h"
#include "tests/codegen/expr_fixture.h"

namespace kvn {
namespace {

using test::cat;
using test::ExprFixture;
using test::svc;

// Real constants as the inline operand of service 5.
const std::string kOne = cat({svc(SVC_PUSH_REAL_CONST), "08 00 00 00 00 00 00 F0 3F"});
// The 08 is followed by the eight bytes of a double, low byte first, so the sign shows in the last
// byte: BF here against 3F in kOne. Real negation is expected as a multiplication by this
// constant.
const std::string kMinusOne = cat({svc(SVC_PUSH_REAL_CONST), "08 00 00 00 00 00 00 F0 BF"});
// The right operand when a real stands alone as a condition: it is compared with zero to set the
// flags.
const std::string kZero = cat({svc(SVC_PUSH_REAL_CONST), "08 00 00 00 00 00 00 00 00"});
const std::string kTwo = cat({svc(SVC_PUSH_REAL_CONST), "08 00 00 00 00 00 00 00 40"});
const std::string kThree = cat({svc(SVC_PUSH_REAL_CONST), "08 00 00 00 00 00 00 08 40"});
const std::string kOneAndHalf = cat({svc(SVC_PUSH_REAL_CONST), "08 00 00 00 00 00 00 F8 3F"});

// The bytes must match the spacing and upper case of to_hex exactly. An empty string is a real
// expectation: the statement emits no code, as for I% = I% + 0.
struct Case {
  const char* source;
  std::string bytes;
};

// Each assignment compiles, without an error, to exactly its bytes.
template <size_t N>
void expect_assignment_bytes(const Case (&cases)[N]) {
  for (const auto& c : cases) {
    // A new fixture for each row empties the symbol table and the code buffer, so the first
    // variable of every row gets the same address and rows can be added or moved freely.
    ExprFixture f;
    auto out = f.assign(c.source);
    EXPECT_EQ(out.error, 0) << c.source;
    EXPECT_EQ(out.bytes, c.bytes) << c.source;
  }
}

// Variables are created in order of appearance: integers from 0xD4 up in
// 2-byte steps, strings from descriptor 32 up.
TEST(Assignment, IntegerForms) {
  // Comparisons show a pattern used throughout. For 5 < Y% the constant goes to the right, giving
  // CMP AX,5 and a jump on greater. MOV AX,FFFF leaves the flags alone, so JG can still test them:
  // taken, it skips INC AX and leaves -1 (true); otherwise INC makes 0. When both operands are
  // computed, the right one is evaluated first and pushed, then popped into BX once the left is in
  // AX.
  const Case cases[] = {
      {"I% = I% + 1", "FF 06 D4 00"},
      {"I% = I% + 0", ""},
      {"I% = I% - 1", "FF 0E D4 00"},
      {"I% = I% + 5", "81 06 D4 00 05 00"},
      {"I% = I% - 5", "81 06 D4 00 FB FF"},
      {"I% = I% + J%", "A1 D6 00 01 06 D4 00"},
      {"I% = I% - J%", "A1 D6 00 29 06 D4 00"},
      {"A% = B% + C%", "A1 D6 00 03 06 D8 00 A3 D4 00"},
      {"X% = 5", "C7 06 D4 00 05 00"},
      {"X% = Y% MOD 8", "A1 D6 00 BB 08 00 99 F7 FB 89 D0 A3 D4 00"},
      {"X% = Y% \\ 8", "A1 D6 00 BB 08 00 99 F7 FB A3 D4 00"},
      {"X% = Y% * 8", "A1 D6 00 D1 E0 D1 E0 D1 E0 A3 D4 00"},
      {"X% = Y% * 10", "A1 D6 00 BB 0A 00 F7 EB A3 D4 00"},
      {"X% = Y% * 0", "A1 D6 00 29 C0 A3 D4 00"},
      {"X% = Y% - 3", "A1 D6 00 2D 03 00 A3 D4 00"},
      {"X% = Y% AND 15", "A1 D6 00 25 0F 00 A3 D4 00"},
      {"X% = Y% SHL 0", "A1 D6 00 A3 D4 00"},
      {"X% = Y% SHL 1", "A1 D6 00 D1 E0 A3 D4 00"},
      {"X% = Y% SHR 0", "A1 D6 00 B9 00 00 D3 E8 A3 D4 00"},
      {"X% = 5 - Y%", "A1 D6 00 F7 D8 05 05 00 A3 D4 00"},
      {"X% = 5 + Y%", "A1 D6 00 05 05 00 A3 D4 00"},
      {"X% = 3 * Y%", "A1 D6 00 BB 03 00 F7 EB A3 D4 00"},
      {"X% = 7 OR Y%", "A1 D6 00 0D 07 00 A3 D4 00"},
      {"X% = 1 SHL Y%", "A1 D6 00 89 C1 B8 01 00 D3 E0 A3 D4 00"},
      {"X% = 9 MOD Y%", "A1 D6 00 89 C3 B8 09 00 99 F7 FB 89 D0 A3 D4 00"},
      {"X% = 9 \\ Y%", "A1 D6 00 89 C3 B8 09 00 99 F7 FB A3 D4 00"},
      {"X% = 5 < Y%", "A1 D6 00 3D 05 00 B8 FF FF 7F 01 40 A3 D4 00"},
      {"X% = Y% > 5", "A1 D6 00 3D 05 00 B8 FF FF 7F 01 40 A3 D4 00"},
      {"X% = 5 <= Y%", "A1 D6 00 3D 05 00 B8 FF FF 7D 01 40 A3 D4 00"},
      {"X% = 5 = Y%", "A1 D6 00 3D 05 00 B8 FF FF 74 01 40 A3 D4 00"},
      {"X% = Y% <> Z%", "A1 D6 00 3B 06 D8 00 B8 FF FF 75 01 40 A3 D4 00"},
      {"X% = Y% * Z%", "A1 D6 00 F7 2E D8 00 A3 D4 00"},
      {"X% = Y% MOD Z%", "A1 D6 00 99 F7 3E D8 00 89 D0 A3 D4 00"},
      {"X% = Y% SHR Z%", "A1 D6 00 8B 0E D8 00 D3 E8 A3 D4 00"},
      {"X% = -Y%", "A1 D6 00 F7 D8 A3 D4 00"},
      {"X% = NOT Y%", "A1 D6 00 F7 D0 A3 D4 00"},
      // Rule 5 (right a variable, left computed), 6 (left a variable) and 7.
      {"X% = (Y% * 3) + Z%", "A1 D6 00 BB 03 00 F7 EB 8B 1E D8 00 01 D8 A3 D4 00"},
      {"X% = Y% + (Z% * 3)", "A1 D8 00 BB 03 00 F7 EB 89 C3 A1 D6 00 01 D8 A3 D4 00"},
      {"X% = (Y% + 1) * (Z% + 2)", "A1 D8 00 40 40 50 A1 D6 00 40 5B F7 EB A3 D4 00"},
      {"X% = (Y% + 1) < (Z% - 1)", "A1 D8 00 2D 01 00 50 A1 D6 00 40 5B 39 D8 B8 FF FF 7C 01 40 A3 D4 00"},
  };
  expect_assignment_bytes(cases);
}

TEST(Assignment, ConstantFolding) {
  const Case cases[] = {
      {"X% = 2 + 3 * 4", "C7 06 D4 00 0E 00"},
      {"X% = 7 \\ 2", "C7 06 D4 00 03 00"},
      {"X% = -7 \\ 2", "C7 06 D4 00 FD FF"},
      {"X% = 7 MOD 2", "C7 06 D4 00 01 00"},
      {"X% = -7 MOD 2", "C7 06 D4 00 FF FF"},
      // Reals become integers as the run-time converts them: to nearest,
      // halves to even.
      {"X% = 2.9", "C7 06 D4 00 03 00"},
      {"X% = -2.9", "C7 06 D4 00 FD FF"},
      {"X% = 2.5", "C7 06 D4 00 02 00"},
      {"X% = 3.5", "C7 06 D4 00 04 00"},
      {"X% = -32768.5", "C7 06 D4 00 00 80"},
      {"X% = 7.5 \\ 2", "C7 06 D4 00 04 00"},
      {"X% = NOT 3.5", "C7 06 D4 00 FB FF"},
      // Integer arithmetic wraps, as the generated instructions do.
      {"X% = 32767 + 1", "C7 06 D4 00 00 80"},
      {"X% = NOT 0 = -1", "C7 06 D4 00 FF FF"},
      {"X% = 3 > 2 AND 1", "C7 06 D4 00 01 00"},
      {"X% = &HFFFF", "C7 06 D4 00 FF FF"},
      {"X% = -4 SHR 1", "C7 06 D4 00 FE 7F"},  // logical, as SHR AX,CL
      {"X% = 1 SHL 20", "C7 06 D4 00 00 00"},
      {"X% = -1 SHR 16", "C7 06 D4 00 00 00"},
      {"X# = 7 / 2", cat({svc(SVC_PUSH_REAL_CONST), "08 00 00 00 00 00 00 0C 40", "BA D4 00 52",
                          svc(SVC_POP_DOUBLE)})},
  };
  expect_assignment_bytes(cases);
}

// What fails at run time is left to run time, so that a constant fails
// there as a variable of its value does: a real out of the integer range
// (error 34), a real overflow, the integer quotient 32768; ^ always.
TEST(Assignment, ConstantsLeftToRunTime) {
  const std::string k40000 = cat({svc(SVC_PUSH_REAL_CONST), "08 00 00 00 00 00 88 E3 40"});
  const std::string k1E300 = cat({svc(SVC_PUSH_REAL_CONST), "08 9C 75 00 88 3C E4 37 7E"});
  // The converted integer comes back in AX and is then stored in X% at D4.
  const std::string to_x = cat({svc(SVC_REAL_TO_INT), "A3 D4 00"});
  // 32767.5 lies halfway and rounds to the even 32768, just past the integer range, so it stays a
  // real conversion. The MOD row has a remainder of 0, but IDIV also forms the quotient 32768 and
  // faults on it, so that row is not folded either.
  const Case cases[] = {
      {"X% = 40000", cat({k40000, to_x})},
      {"X% = -(-32768)", cat({svc(SVC_PUSH_REAL_CONST), "08 00 00 00 00 00 00 E0 40", to_x})},
      {"X% = 32767.5", cat({svc(SVC_PUSH_REAL_CONST), "08 00 00 00 00 E0 FF DF 40", to_x})},
      {"X% = 1E300 * 1E300", cat({k1E300, k1E300, svc(SVC_REAL_MUL), to_x})},
      {"X% = -32768 \\ -1", "B8 FF FF 89 C3 B8 00 80 99 F7 FB A3 D4 00"},
      {"X% = -32768 MOD -1", "B8 FF FF 89 C3 B8 00 80 99 F7 FB 89 D0 A3 D4 00"},
      {"X# = 2 ^ 3", cat({kTwo, kThree, svc(SVC_REAL_POWER), "BA D4 00 52", svc(SVC_POP_DOUBLE)})},
  };
  expect_assignment_bytes(cases);
}

TEST(Assignment, RealAndConversionForms) {
  // Here the width of the target moves what follows: X# fills D4 to DB, so Y% lands at DC, while
  // after X% a Y# lands at D6. The target address is pushed through DX before the pop service. In
  // the comparison row the real compare service leaves flags that the usual MOV, jump, INC
  // sequence turns into -1 or 0.
  const Case cases[] = {
      {"X# = 1.5", cat({kOneAndHalf, "BA D4 00 52", svc(SVC_POP_DOUBLE)})},
      // X! at D4 (4 bytes), Y! at D8.
      {"X! = Y! + 1", cat({"B8 D8 00", svc(SVC_PUSH_SINGLE), kOne, svc(SVC_REAL_ADD), "BA D4 00 52",
                          svc(SVC_POP_SINGLE)})},
      {"X% = Y#", cat({"B8 D6 00", svc(SVC_PUSH_DOUBLE), svc(SVC_REAL_TO_INT), "A3 D4 00"})},
      {"X# = Y%", cat({"A1 DC 00", svc(SVC_INT_TO_REAL), "BA D4 00 52", svc(SVC_POP_DOUBLE)})},
      {"X# = -Y#", cat({"B8 DC 00", svc(SVC_PUSH_DOUBLE), kMinusOne, svc(SVC_REAL_MUL), "BA D4 00 52",
                       svc(SVC_POP_DOUBLE)})},
      {"X# = Y# / Z#", cat({"B8 DC 00", svc(SVC_PUSH_DOUBLE), "B8 E4 00", svc(SVC_PUSH_DOUBLE),
                           svc(SVC_REAL_DIV), "BA D4 00 52", svc(SVC_POP_DOUBLE)})},
      {"X# = Y# - Z%", cat({"B8 DC 00", svc(SVC_PUSH_DOUBLE), "A1 E4 00", svc(SVC_INT_TO_REAL),
                           svc(SVC_REAL_SUB), "BA D4 00 52", svc(SVC_POP_DOUBLE)})},
      {"X% = Y# < 1", cat({"B8 D6 00", svc(SVC_PUSH_DOUBLE), kOne, svc(SVC_REAL_COMPARE),
                          "B8 FF FF 7C 01 40 A3 D4 00"})},
      // An integer constant with a real operand is converted at compile time.
      {"X# = Y% * 2.0", cat({"A1 DC 00", svc(SVC_INT_TO_REAL), kTwo, svc(SVC_REAL_MUL), "BA D4 00 52",
                            svc(SVC_POP_DOUBLE)})},
  };
  expect_assignment_bytes(cases);
}

TEST(Assignment, StringForms) {
  // CHR$ of a variable is built inline: the character goes to SS:[DI], the length word 1 goes
  // after it, and the top pointer at 0030 moves up by three. A string on that stack therefore lies
  // below its length. CHR$(65) folds to a literal instead. Omitted arguments are still passed, as
  // -1, in MID$(B$, 2) and INPUT$(5).
  const Case cases[] = {
      {"A$ = \"\"", cat({svc(SVC_PUSH_STRING_LITERAL), "00 B8 20 00", svc(SVC_STORE_STRING)})},
      {"A$ = B$ + \"x\"", cat({"B8 21 00", svc(SVC_PUSH_STRING), svc(SVC_PUSH_STRING_LITERAL), "01 78",
                              svc(SVC_CONCAT), "B8 20 00", svc(SVC_STORE_STRING)})},
      {"A$ = CHR$(65)", cat({svc(SVC_PUSH_STRING_LITERAL), "01 41 B8 20 00", svc(SVC_STORE_STRING)})},
      {"A$ = CHR$(N%)", cat({"A1 D4 00 8B 3E 30 00 36 88 05 47 36 C7 05 01 00 47 47 89 3E 30 00",
                            "B8 20 00", svc(SVC_STORE_STRING)})},
      {"A$ = STRING$(3, \"abc\")",
       cat({"B8 03 00 50", svc(SVC_PUSH_STRING_LITERAL), "03 61 62 63 B8 06 00", svc(SVC_NUMERIC_FUNCTION),
            "50 B8 0C 00", svc(SVC_STRING_FUNCTION), "B8 20 00", svc(SVC_STORE_STRING)})},
      {"A$ = MID$(B$, 2)", cat({"B8 21 00", svc(SVC_PUSH_STRING), "B8 02 00 50 B8 FF FF 50 B8 06 00",
                               svc(SVC_STRING_FUNCTION), "B8 20 00", svc(SVC_STORE_STRING)})},
      {"A$ = INPUT$(5)", cat({"B8 05 00 50 B8 FF FF 50 B8 22 00", svc(SVC_STRING_FUNCTION), "B8 20 00",
                             svc(SVC_STORE_STRING)})},
      {"A$ = STR$(1)", cat({kOne, "B8 00 00", svc(SVC_STRING_FUNCTION), "B8 20 00", svc(SVC_STORE_STRING)})},
      {"A$ = DATE$", cat({"B8 08 00", svc(SVC_STRING_FUNCTION), "B8 20 00", svc(SVC_STORE_STRING)})},
  };
  expect_assignment_bytes(cases);
}

TEST(Assignment, LsetAndRsetByTargetKind) {
  // One fixture serves all the assignments below. F$ takes bytes in the data segment and no
  // descriptor, so V$ still gets descriptor 32 (0x20), and keeps it on its second use.
  ExprFixture f;
  SymbolRecord& fixed = f.declare("F", TYPE_STRING);
  fixed.fixed_length = 10;
  f.symbols.allocate_storage(fixed);  // 10 bytes at D4
  auto lit = cat({svc(SVC_PUSH_STRING_LITERAL), "01 78"});
  // For a fixed-length target the three kinds give the same code: the address in AX, the length 10
  // in CX, and one store service. The kind matters for the descriptor string V$ below.
  for (AssignKind k : {AssignKind::Let, AssignKind::Lset, AssignKind::Rset})
    EXPECT_EQ(f.assign("F$ = \"x\"", k).bytes, cat({lit, "B8 D4 00 B9 0A 00", svc(SVC_STORE_FIXED_STRING)}));
  EXPECT_EQ(f.assign("V$ = \"x\"", AssignKind::Lset).bytes, cat({lit, "B8 20 00", svc(SVC_LSET)}));
  EXPECT_EQ(f.assign("V$ = \"x\"", AssignKind::Rset).bytes, cat({lit, "B8 20 00", svc(SVC_RSET)}));
  // A numeric target is refused with the same number as a type mismatch such as A$ = 5.
  EXPECT_EQ(f.assign("N% = 1", AssignKind::Lset).error, 6);
}

TEST(Builtins, NumericFunctions) {
  // A byte result must fill AX: PEEK clears AH after the load, and INP clears AX before the IN,
  // once the port number has moved to DX. Defaults are passed explicitly, such as start 1 for
  // INSTR and argument 1 for RND. For a string, VARPTR gives the descriptor number and VARSEG
  // reads the word at 0006; for an integer variable VARSEG gives DS.
  const Case cases[] = {
      {"X% = PEEK(0)", "B8 00 00 89 C3 8E 06 04 00 26 8A 07 28 E4 A3 D4 00"},
      {"X% = INP(97)", "B8 61 00 89 C2 29 C0 EC A3 D4 00"},
      {"X% = CINT(Y#)", cat({"B8 D6 00", svc(SVC_PUSH_DOUBLE), svc(SVC_REAL_TO_INT), "A3 D4 00"})},
      {"X% = VARSEG(A$)", "A1 06 00 A3 D4 00"},
      {"X% = VARSEG(Y%)", "8C D8 A3 D4 00"},
      {"X% = VARPTR(Y%)", "B8 D6 00 A3 D4 00"},
      {"X% = VARPTR(A$)", "B8 20 00 A3 D4 00"},
      {"X% = LEN(A$)", cat({"B8 20 00", svc(SVC_PUSH_STRING), "B8 02 00", svc(SVC_NUMERIC_FUNCTION), "A3 D4 00"})},
      {"X% = FRE(0)", cat({"B8 00 00 50 B8 0C 00", svc(SVC_NUMERIC_FUNCTION), "A3 D4 00"})},
      {"X% = INSTR(A$, \"b\")", cat({"B8 01 00 50 B8 20 00", svc(SVC_PUSH_STRING), svc(SVC_PUSH_STRING_LITERAL),
                                    "01 62 B8 0E 00", svc(SVC_NUMERIC_FUNCTION), "A3 D4 00"})},
      {"X# = RND", cat({"B8 01 00 50 B8 14 00", svc(SVC_NUMERIC_FUNCTION), "BA D4 00 52", svc(SVC_POP_DOUBLE)})},
      {"X% = ERR", cat({"B8 38 00", svc(SVC_NUMERIC_FUNCTION), "A3 D4 00"})},
      {"X% = LOCK(1, 2)", cat({"B8 01 00 50", kTwo, "B8 28 00", svc(SVC_NUMERIC_FUNCTION), "A3 D4 00"})},
  };
  expect_assignment_bytes(cases);
}

TEST(Conditions, ZeroFlagByValueKind) {
  // The caller branches on the zero flag, so it must reflect the value when the code ends. AND and
  // OR set it themselves and need nothing more, while a plain load or a -1/0 truth value needs the
  // closing OR AX,AX (09 C0). String comparisons pass the relation as a number in AX, here 0 for
  // =, 1 for < and 5 for <>, and get a truth value back in AX.
  const Case cases[] = {
      {"X% SHL 0", "A1 D4 00 09 C0"},
      {"X%", "A1 D4 00 09 C0"},
      {"X% AND 15", "A1 D4 00 25 0F 00"},
      {"X% OR Y%", "A1 D4 00 0B 06 D6 00"},
      {"X% > 5", "A1 D4 00 3D 05 00 B8 FF FF 7F 01 40 09 C0"},
      {"5 < X%", "A1 D4 00 3D 05 00 B8 FF FF 7F 01 40 09 C0"},
      {"X#", cat({"B8 D4 00", svc(SVC_PUSH_DOUBLE), kZero, svc(SVC_REAL_COMPARE)})},
      {"A$ = \"\"", cat({"B8 20 00", svc(SVC_PUSH_STRING), svc(SVC_PUSH_STRING_LITERAL), "00 B8 00 00",
                         svc(SVC_COMPARE_STRINGS), "09 C0"})},
      {"A$ <> B$", cat({"B8 20 00", svc(SVC_PUSH_STRING), "B8 21 00", svc(SVC_PUSH_STRING), "B8 05 00",
                        svc(SVC_COMPARE_STRINGS), "09 C0"})},
      {"A$ < B$ AND X% > 0",
       cat({"A1 D4 00 3D 00 00 B8 FF FF 7F 01 40 50 B8 20 00", svc(SVC_PUSH_STRING), "B8 21 00",
            svc(SVC_PUSH_STRING), "B8 01 00", svc(SVC_COMPARE_STRINGS), "5B 21 D8"})},
  };
  for (const auto& c : cases) {
    ExprFixture f;
    auto out = f.condition(c.source);
    EXPECT_EQ(out.error, 0) << c.source;
    EXPECT_EQ(out.bytes, c.bytes) << c.source;
  }
}

// Every comparison operator in each operand form.
TEST(Conditions, EveryRelation) {
  // jcc is the jump when the variable is on the left. mirrored is the jump when a constant on the
  // left has been moved to the right: 3 < X% is tested as X% > 3, so 7C becomes 7F. Equality and
  // inequality are their own mirrors.
  struct Rel {
    const char* op;
    const char* jcc;
    const char* mirrored;
  };
  const Rel rels[] = {{"=", "74", "74"}, {"<", "7C", "7F"}, {">", "7F", "7C"},
                      {"<=", "7E", "7D"}, {">=", "7D", "7E"}, {"<>", "75", "75"}};
  for (const auto& r : rels) {
    std::string truth = std::string("B8 FF FF ") + r.jcc + " 01 40";
    std::string mirrored = std::string("B8 FF FF ") + r.mirrored + " 01 40";
    // The four conditions share this fixture: X% is D4 and Y% is D6 from the first one, so X#, a
    // different variable from X%, falls at D8 in the last. Changing their order changes the
    // addresses.
    ExprFixture f;
    EXPECT_EQ(f.condition(std::string("X% ") + r.op + " Y%").bytes, cat({"A1 D4 00 3B 06 D6 00", truth, "09 C0"}));
    EXPECT_EQ(f.condition(std::string("X% ") + r.op + " 3").bytes, cat({"A1 D4 00 3D 03 00", truth, "09 C0"}));
    EXPECT_EQ(f.condition(std::string("3 ") + r.op + " X%").bytes, cat({"A1 D4 00 3D 03 00", mirrored, "09 C0"}));
    EXPECT_EQ(f.condition(std::string("X# ") + r.op + " 1").bytes,
              cat({"B8 D8 00", svc(SVC_PUSH_DOUBLE), kOne, svc(SVC_REAL_COMPARE), truth, "09 C0"}));
  }
}

// Columns count from 0. In X% = 1 / 0 the divisor is character 9, but its token starts at the
// blank before it, so 8 is expected.
struct ErrorCase {
  const char* source;
  int error;
  int column;
};

TEST(ExpressionErrors, NumberAndColumn) {
  // A token's column is where the lexer started reading it, so a token
  // after a blank has the blank's column.
  const ErrorCase cases[] = {
      {"X% = 1 / 0", 41, 8},
      {"X% = 1 \\ 0", 41, 8},
      {"X% = 1 MOD 0", 41, 10},
      {"X% = A$", 6, 4},
      {"X% = \"abc\"", 6, 4},
      {"A$ = 5", 6, 4},
      {"A$ = B$ + X%", 6, 9},
      {"X% 5", 3, 2},
      {"X% = (1 + 2", 5, 11},
      {"X% = LEFT(A$, 1)", 8, 9},
      {"X% = )", 8, 4},
      {"X% = ASC \"a\"", 7, 8},
      {"X% = INSTR(1 \"a\")", 1, 13},
      {"X% = VARPTR(5)", 13, 12},
      {"= 5", 13, 0},
  };
  for (const auto& c : cases) {
    ExprFixture f;
    auto out = f.assign(c.source);
    EXPECT_EQ(out.error, c.error) << c.source;
    EXPECT_EQ(out.column, c.column) << c.source;
  }
}

// With constants on both sides a zero divisor is refused with error 41. With a variable dividend
// there is nothing to fold, so the division is emitted and its outcome is left to run time.
TEST(ExpressionErrors, DivisionByVariableZeroCompiles) {
  ExprFixture f;
  EXPECT_EQ(f.assign("X# = Y# / 0").error, 0);
  EXPECT_EQ(f.assign("X% = Y% MOD 0").error, 0);
}

TEST(ExpressionErrors, ChainedComparisonStopsAtSecondOperator) {
  ExprFixture f;
  EXPECT_EQ(f.assign("X% = A% < B% < C%").error, 0);
  // The expression ends after A% < B% without an error and without consuming the second operator.
  // Whoever calls compile_assignment must therefore look at the token that follows.
  EXPECT_EQ(f.lexer.next_token(), TOK_LT);  // left for the statement loop to refuse
}

TEST(Arrays, ElementOffsetsAndAccess) {
  ExprFixture f;
  // Storage follows the order of declaration. 50 integers take 100 bytes (0x64), so R starts at
  // 0xD4 + 0x64 = 0x138; its 40 bytes put B at 0x160, and B's 10 bytes leave 0x16A for the first
  // scalar. S uses descriptors and takes no room here.
  f.declare_array("A", TYPE_INTEGER, {{0, 9}, {0, 4}});  // 50 integers at D4
  f.declare_array("R", TYPE_DOUBLE, {{1, 5}});           // 5 doubles at 0x138
  f.declare_array("S", TYPE_STRING, {{0, 3}});           // descriptors 32..35
  f.declare_array("B", TYPE_INTEGER, {{5, 9}});          // at 0x160
  // The first subscript varies fastest. In A%(I%, 1) the constant part is 1 * 10 elements, added
  // before AX is doubled to bytes. Lower bounds are taken off, so B%(I%) subtracts 5 and R#(2)
  // lies at offset (2 - 1) * 8 = 8. An integer value that is not constant is pushed before the
  // address is worked out in AX, then popped straight into [BX]. For LBOUND and UBOUND the number
  // in parentheses is a dimension, not a subscript.
  const Case cases[] = {
      // Constant subscripts fold into one offset: (2 + 3 * 10) * 2 = 64.
      {"A%(2, 3) = 7", "B8 40 00 05 D4 00 89 C3 C7 07 07 00"},
      {"X% = A%(2, 3)", "B8 40 00 05 D4 00 89 C3 8B 07 A3 6A 01"},
      {"A%(I%, 1) = Y%", "A1 6E 01 50 A1 6C 01 05 0A 00 D1 E0 05 D4 00 89 C3 8F 07"},
      {"X% = B%(I%)", "A1 6C 01 2D 05 00 D1 E0 05 60 01 89 C3 8B 07 A3 6A 01"},
      {"R#(2) = 1", cat({kOne, "B8 08 00 05 38 01 50", svc(SVC_POP_DOUBLE)})},
      {"R#(2) = Y#", cat({"B8 70 01", svc(SVC_PUSH_DOUBLE), "B8 08 00 05 38 01 89 C3 53", svc(SVC_POP_DOUBLE)})},
      {"S$(1) = \"\"", cat({svc(SVC_PUSH_STRING_LITERAL), "00 B8 01 00 05 20 00", svc(SVC_STORE_STRING)})},
      {"X% = LBOUND(B%(1))", "C7 06 6A 01 05 00"},
      {"X% = UBOUND(B%(1))", "C7 06 6A 01 09 00"},
      {"X% = VARPTR(A%())", "B8 D4 00 A3 6A 01"},
  };
  // The rows share the fixture, so scalars are placed across the whole table: X% at 16A, I% at
  // 16C, Y% at 16E and Y# at 170.
  for (const auto& c : cases) {
    auto out = f.assign(c.source);
    EXPECT_EQ(out.error, 0) << c.source;
    EXPECT_EQ(out.bytes, c.bytes) << c.source;
  }
  // Too few subscripts fail at the closing parenthesis, where a comma is expected (error 1). Too
  // many fail at the extra comma, where the parenthesis is expected (error 5).
  const ErrorCase errors[] = {
      {"X% = UBOUND(A%(3))", 51, 15},
      {"X% = LBOUND(Q%(1))", 27, 12},
      {"X% = A%(1)", 1, 9},
      {"X% = A%(1, 2, 3)", 5, 12},
      {"X% = A%", 7, 7},
      {"X% = A%()", 27, 8},
      {"A%() = 1", 27, 0},
  };
  for (const auto& c : errors) {
    auto out = f.assign(c.source);
    EXPECT_EQ(out.error, c.error) << c.source;
    EXPECT_EQ(out.column, c.column) << c.source;
  }
}

TEST(Arrays, RangeCheckGuardsEveryElementAccess) {
  ExprFixture f;
  f.options.range_check = 1;
  f.declare_array("A", TYPE_INTEGER, {{0, 9}});
  // The value checked is the byte offset before the base is added, against 10 * 2 = 0x14. JB
  // compares without sign, so a negative subscript fails as well: -1 gives offset FFFE. The jump
  // distance 0A covers the 3-byte load of error 1 and the 7-byte service call.
  auto check = cat({"89 C2 81 FA 14 00 72 0A B8 01 00", svc(SVC_ERROR)});
  EXPECT_EQ(f.assign("X% = A%(I%)").bytes, cat({"A1 EA 00 D1 E0", check, "05 D4 00 89 C3 8B 07 A3 E8 00"}));
  // A constant subscript within bounds still gets the check at run time: 3 becomes offset 6 and is
  // compared like a computed one.
  EXPECT_EQ(f.assign("A%(3) = 0").bytes, cat({"B8 06 00", check, "05 D4 00 89 C3 C7 07 00 00"}));
}

TEST(Storage, ByStorageClass) {
  ExprFixture f;
  // Offsets are relative to BP and set by hand, since declare() assigns none. Going down, LI takes
  // 2 bytes, LD 8, and LS 2 for the word that holds its descriptor number.
  SymbolRecord& li = f.declare("LI", TYPE_INTEGER, SC_LOCAL);
  li.offset = -2;
  SymbolRecord& ld = f.declare("LD", TYPE_DOUBLE, SC_LOCAL);
  ld.offset = -10;
  SymbolRecord& ls = f.declare("LS", TYPE_STRING, SC_LOCAL);
  ls.offset = -12;
  SymbolRecord& pi = f.declare("PI", TYPE_INTEGER, SC_PARAM);
  pi.offset = 12;
  SymbolRecord& ps = f.declare("PS", TYPE_SINGLE, SC_PARAM);
  ps.offset = 10;
  // Locals are addressed directly as [BP+offset]. A parameter's slot holds an address, so an
  // integer parameter costs a load of BX and an access through [BX], and BX is loaded again before
  // the store in PI% = PI% + 1. VARPTR shows the difference: LEA for the local, a plain load of
  // the slot for the parameter.
  const Case cases[] = {
      {"LI% = 5", "C7 86 FE FF 05 00"},
      {"PI% = 5", "8B 5E 0C C7 07 05 00"},
      {"LI% = LI% + 1", "8B 86 FE FF 40 89 86 FE FF"},
      {"PI% = PI% + 1", "8B 5E 0C 8B 07 40 8B 5E 0C 89 07"},
      {"G% = LI%", "8B 86 FE FF A3 D4 00"},
      {"G% = PI% - LI%", "8B 5E 0C 8B 07 2B 86 FE FF A3 D4 00"},
      {"G% = LI% * PI%", "8B 86 FE FF 8B 5E 0C F7 2F A3 D4 00"},
      // A parameter on the left of a computed right operand must not be
      // loaded through BX while BX holds that operand.
      {"G% = PI% + (G% * 3)", "A1 D4 00 BB 03 00 F7 EB 50 8B 5E 0C 8B 07 5B 01 D8 A3 D4 00"},
      {"G% = LI% + (G% * 3)", "A1 D4 00 BB 03 00 F7 EB 89 C3 8B 86 FE FF 01 D8 A3 D4 00"},
      {"LD# = 1", cat({kOne, "BA F6 FF 52", svc(SVC_POP_LOCAL_DOUBLE)})},
      {"PS! = 1", cat({kOne, "8B 46 0A 50", svc(SVC_POP_SINGLE)})},
      {"G# = LD#", cat({"B8 F6 FF", svc(SVC_PUSH_LOCAL_DOUBLE), "BA D6 00 52", svc(SVC_POP_DOUBLE)})},
      {"G# = PS!", cat({"8B 46 0A", svc(SVC_PUSH_SINGLE), "BA D6 00 52", svc(SVC_POP_DOUBLE)})},
      {"LS$ = \"\"", cat({svc(SVC_PUSH_STRING_LITERAL), "00 8B 86 F4 FF", svc(SVC_STORE_STRING)})},
      {"G% = VARPTR(LI%)", "8D 86 FE FF A3 D4 00"},
      {"G% = VARPTR(PI%)", "8B 46 0C A3 D4 00"},
  };
  for (const auto& c : cases) {
    auto out = f.assign(c.source);
    EXPECT_EQ(out.error, 0) << c.source;
    EXPECT_EQ(out.bytes, c.bytes) << c.source;
  }
}

TEST(Limits, BadInputEndsInCodeOrAnError) {
  ExprFixture f;
  // Nesting deeper than the parser allows is refused, not a crash.
  std::string deep = "X% = ";
  // 20 continued lines of 50 parentheses make 1000 levels, which must end in error 4.
  for (int i = 0; i < 20; ++i) deep.append(50, '(').append(" _\n");
  deep.append("1").append(1000, ')');
  EXPECT_EQ(f.assign(deep).error, 4);
  std::string fine = "X% = ";
  // 100 levels are accepted. Running this in the same fixture also shows that the refused text
  // left no nesting behind.
  fine.append(100, '(').append("1").append(100, ')');
  auto ok = f.assign(fine);
  EXPECT_EQ(ok.error, 0) << ok.column;
  EXPECT_EQ(ok.bytes, "C7 06 D4 00 01 00");

  // 10,000 operands over continued lines: constants fold as they come, so
  // the pool never grows; variables exhaust it and are refused.
  std::string consts = "X% = 0";
  std::string vars = "X% = Y%";
  // 200 lines of 50 terms add 10,000 operands. The constant sum is 10,000, or 0x2710, which
  // appears low byte first as 10 27.
  for (int line = 0; line < 200; ++line) {
    consts += " _\n";
    vars += " _\n";
    for (int i = 0; i < 50; ++i) {
      consts += "+ 1 ";
      vars += "+ Y% ";
    }
  }
  auto folded = f.assign(consts);
  EXPECT_EQ(folded.error, 0) << folded.column;
  EXPECT_EQ(folded.bytes, "C7 06 D4 00 10 27");
  EXPECT_EQ(f.assign(vars).error, 4);

  // More than 20 real operands waiting at once would overrun the real
  // stack into the static variables.
  auto nested = [](int n) {
    // Each left operand is on the real stack before its parenthesis is evaluated, so the innermost
    // S# arrives while all the others wait. nested(19) holds 1 + 19 = 20 reals, the most allowed;
    // nested(20) needs 21 and is refused.
    std::string s = "R# = S#";
    for (int i = 0; i < n; ++i) s += " + (S#";
    return s + std::string(n, ')');
  };
  EXPECT_EQ(f.assign(nested(19)).error, 0);
  EXPECT_EQ(f.assign(nested(20)).error, 41);
}

TEST(Limits, LongLiteralIsJoinedFromPieces) {
  ExprFixture f;
  // The literal's length is a single byte, so one piece holds at most 255 characters. 300 splits
  // into 255 (FF) and 45 (2D), which are pushed separately and concatenated before the store.
  std::string text(300, 'a');
  auto out = f.assign("A$ = \"" + text + "\"");
  // Stop here on an error, since the searches below mean nothing without the complete code.
  ASSERT_EQ(out.error, 0);
  std::string first = cat({svc(SVC_PUSH_STRING_LITERAL), "FF"});
  std::string second = cat({svc(SVC_PUSH_STRING_LITERAL), "2D"});
  EXPECT_EQ(out.bytes.substr(0, first.size()), first);
  EXPECT_NE(out.bytes.find(second), std::string::npos);
  EXPECT_NE(out.bytes.find(cat({svc(SVC_CONCAT), "B8 20 00", svc(SVC_STORE_STRING)})), std::string::npos);
}

TEST(ConstantExpressions, ValueAndKind) {
  ExprFixture f;
  f.load("3 * 4 + 1");
  auto v = f.x.compile_constant_expression();
  EXPECT_EQ(v.value, 13);
  EXPECT_FALSE(v.is_floating);
  // is_floating follows the kind of the result, not of the operands: / on two integers gives a
  // real.
  f.load("1 / 4");
  v = f.x.compile_constant_expression();
  EXPECT_EQ(v.value, 0.25);
  EXPECT_TRUE(v.is_floating);
  // run() is used here because it catches the compile error; the two calls above would let one
  // escape and fail the test.
  EXPECT_EQ(f.run("X% + 1", [&] { f.x.compile_constant_expression(); }).error, 38);
}

}  // namespace
}  // namespace kvn

namespace kvn {
namespace {

// Token soup from a fixed seed: every text must end in code or a compile
// error, never in anything else.
TEST(Limits, RandomTextNeverEscapes) {
  // Some pieces are deliberately incomplete, such as a function name with its opening parenthesis
  // or a lone $, so that texts break off in the middle of a construct as well as between tokens.
  const char* pieces[] = {"X%", "Y#", "A$", "B$", "Z!", "1", "2.5", "0", "32767", "&HFFFF", "1E308",
                          "+", "-", "*", "/", "\\", "^", "MOD", "AND", "OR", "XOR", "NOT", "SHL", "SHR",
                          "=", "<", ">", "<=", ">=", "<>", "(", ")", ",", "\"s\"", "LEFT$", "MID$(",
                          "CHR$(", "LEN(", "PEEK(", "VARPTR(", "LBOUND(", "INSTR(", "STRING$(", "RND",
                          "ASC(", "$", ":", "INPUT$(", "M%(", "M%()", "CINT("};
  uint32_t seed = 12345;
  auto next = [&] {
    // Unsigned arithmetic makes the overflow wrap in a defined way, so the sequence is the same on
    // every platform. The result uses the upper bits because the low bits of such a generator
    // repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  // One fixture serves the rounds, so whatever a failed text leaves in the compiler is met by the
  // next text.
  ExprFixture f;
  f.declare_array("M", TYPE_INTEGER, {{0, 3}, {1, 2}});
  for (int round = 0; round < 3000; ++round) {
    std::string text = round % 2 ? "X% =" : "";
    int n = 1 + next() % 12;
    for (int i = 0; i < n; ++i) {
      text += ' ';
      text += pieces[next() % (sizeof pieces / sizeof *pieces)];
    }
    // The buffer spans 0x40000 bytes from kCode to kTop. Starting over at half of that keeps later
    // rounds from compiling into a nearly full one.
    if (f.code.size() > 0x20000) f.start();
    auto out = round % 2 ? f.assign(text) : f.condition(text);
    // run() catches CompileErrorExit alone, so an exception of another type leaves the test as a
    // failure. The range check rejects numbers that are not plausible compile errors.
    EXPECT_TRUE(out.error >= 0 && out.error <= 64) << text;
  }
}

}  // namespace
}  // namespace kvn

namespace kvn {
namespace {

// INPUT, READ and FOR store a value that is already in AX, on the real
// stack or on the string stack.
TEST(Storage, ValueAlreadyInPlace) {
  ExprFixture f;
  f.declare_array("A", TYPE_INTEGER, {{0, 9}});  // D4
  f.declare_array("R", TYPE_DOUBLE, {{0, 9}});   // E8
  auto store = [&](const char* name) {
    return f.run(name, [&] {
      // The lambda does what a statement would do first: empty the pool and read the token on
      // which the variable reference begins. The null expression tells store_into_variable that
      // the value is already in place.
      f.x.reset_pool();
      f.lexer.next_token();
      f.x.store_into_variable(f.x.parse_variable_reference(true), nullptr);
    });
  };
  EXPECT_EQ(store("N%").bytes, "A3 38 01");
  // Working out the element address needs AX, which holds the value, so the value is pushed first
  // and popped into [BX] at the end. A plain variable such as N% needs no such step.
  EXPECT_EQ(store("A%(2)").bytes, "50 B8 04 00 05 D4 00 89 C3 8F 07");
  EXPECT_EQ(store("D#").bytes, cat({"BA 3A 01 52", svc(SVC_POP_DOUBLE)}));
  EXPECT_EQ(store("R#(1)").bytes, cat({"B8 08 00 05 E8 00 89 C3 53", svc(SVC_POP_DOUBLE)}));
  EXPECT_EQ(store("S$").bytes, cat({"B8 20 00", svc(SVC_STORE_STRING)}));
}

}  // namespace
}  // namespace kvn

namespace kvn {
namespace {

// A statement abandoned by an error deep inside an expression leaves no
// nesting or real-stack count behind for the next one, even when the next
// one does not reset the pool first.
TEST(Limits, ErrorsLeaveNoDepthBehind) {
  ExprFixture f;
  std::string open = "";
  // 150 levels are accepted, so the error is 8 for the missing operand after the plus sign. If
  // levels were left behind, ten rounds would reach 1500, beyond the 1000 that are refused with
  // error 4.
  open.append(150, '(').append("1 +");
  f.declare_array("A", TYPE_INTEGER, {{0, 1}});
  std::string reals = "Y# + (Y# + (Y# + (Y# + (Y# + (Y# + (Y# + (Y# + (Y# + (Y# + (Y# + (Y# + A%()))))))))))))";
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(f.run(open, [&] { f.x.parse_expression(); }).error, 8);
    // More than ten reals are nested around the array that cannot serve as a value. If their count
    // survived the error, a second round would pass the limit of 20 and report 41 instead of 27.
    EXPECT_EQ(f.run(reals, [&] { f.x.generate(f.x.parse_expression()); }).error, 27);
  }
  EXPECT_EQ(f.run("Y# + (Y# + (Y# + (Y# + (Y# + (Y# + (Y# + (Y# + (Y# + (Y# + 1)))))))))",
                  [&] { f.x.generate(f.x.parse_expression()); }).error, 0);
}

}  // namespace
}  // namespace kvn

namespace kvn {
namespace {

// An array parameter's descriptor at BP+10: base, then lower bound and
// extent of each dimension, then the element count.
TEST(Arrays, ParameterElementsAndBounds) {
  // With offset 10 and two dimensions the descriptor words are: base at BP+0A, first lower bound
  // 0C and extent 0E, second lower bound 10 and extent 12, element count 14. The index is (I% -
  // lower1) + (J% - lower2) * extent1, doubled and added to the base. An upper bound is not
  // stored; UBOUND computes it as lower + extent - 1.
  ExprFixture f;
  SymbolRecord& a = f.declare("A", TYPE_INTEGER | SYM_ARRAY_PARAM, SC_PARAM);
  a.dims = 2;
  a.offset = 10;
  // I% D4, J% D6, X% D8 in order of appearance.
  EXPECT_EQ(f.assign("I% = J% + A%(I%, J%)").bytes,
            "A1 D4 00 2B 86 0C 00 50 A1 D6 00 2B 86 10 00 F7 AE 0E 00 5B 01 D8 D1 E0 03 86 0A 00 "
            "89 C3 8B 07 89 C3 A1 D6 00 01 D8 A3 D4 00");
  EXPECT_EQ(f.assign("X% = LBOUND(A%(2))").bytes, "8B 46 10 A3 D8 00");
  EXPECT_EQ(f.assign("X% = UBOUND(A%(1))").bytes, "8B 46 0C 03 86 0E 00 2D 01 00 A3 D8 00");
  f.options.range_check = 1;
  // The descriptor counts elements, so the check comes before the index is doubled. An array with
  // fixed bounds is checked after scaling, against its size in bytes.
  EXPECT_EQ(f.assign("X% = A%(1, 1)").bytes,
            cat({"B8 01 00 2B 86 0C 00 50 B8 01 00 2B 86 10 00 F7 AE 0E 00 5B 01 D8",
                 "89 C2 3B 96 14 00 72 0A B8 01 00", svc(SVC_ERROR), "D1 E0 03 86 0A 00 89 C3 8B 07 A3 D8 00"}));
}

}  // namespace
}  // namespace kvn
