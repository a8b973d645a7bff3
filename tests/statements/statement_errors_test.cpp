// Every error the statements raise, at its line and column (a token's
// column is where the lexer started scanning it, the blank before it
// included; a number takes the blanks after it). A case lists
// the errors of the whole compile, so a statement that raised a second
// error, or none, fails as well.
#include <gtest/gtest.h>

#include "statement_fixture.h"

namespace kvn::test {
namespace {

struct ErrorCase {
  std::string source;
  std::vector<FoundError> want;
  CompileOptions options = {};
};

CompileOptions with_on_error() {
  CompileOptions o;
  o.on_error = 1;
  return o;
}

std::string escaped(std::string s) {
  for (char& ch : s)
    if (ch == '\n') ch = '|';
  return s;
}

void check(const ErrorCase& c) {
  EXPECT_EQ(errors_of(c.source, c.options), c.want) << "MISMATCH [" << escaped(c.source) << "] want " << describe(c.want) << " got " << describe(errors_of(c.source, c.options));
}

TEST(StatementErrors, ConsoleAndFiles) {
  const ErrorCase cases[] = {
      {"PRINT USING \"#\";", {{19, 1, 16}}},
      {"PRINT USING \"#\" 1", {{57, 1, 15}}},
      {"PRINT USING \"#\"; 1 X", {{1, 1, 19}}},
      // LPRINT has no file form: the "#" is left for the statement loop.
      {"LPRINT #1, X", {{2, 1, 6}}},
      {"PRINT SPC 3", {{7, 1, 9}}},
      {"PRINT TAB(3", {{5, 1, 11}}},
      {"PRINT #1 X", {{1, 1, 9}}},
      {"INPUT \"N\" X", {{1, 1, 9}}},
      {"INPUT 5", {{13, 1, 5}}},
      {"INPUT A B", {{1, 1, 8}}},
      {"INPUT #1 A", {{1, 1, 9}}},
      {"LINE X$", {{8, 1, 4}}},
      {"LINE INPUT A%", {{6, 1, 10}}},
      {"LINE INPUT 5", {{13, 1, 10}}},
      {"LOCATE 1 X", {{1, 1, 9}}},
      {"LOCATE 1,2,3,4,5,6", {{1, 1, 16}}},
      {"COLOR 1", {{1, 1, 7}}},
      {"WINDOW 1, 2, 3", {{1, 1, 14}}},
      {"SET X", {{8, 1, 3}}},
      {"OPEN \"F\" FOR BINARY AS 1", {{33, 1, 12}}},
      {"OPEN \"F\" ACCESS READ AS 1", {{34, 1, 15}}},
      {"OPEN \"F\" ACCESS LOCK X AS 1", {{34, 1, 20}}},
      {"OPEN \"F\" FOR INPUT 1", {{35, 1, 18}}},
      {"OPEN \"F\" AS 1 X", {{8, 1, 14}}},
      {"OPEN \"F\" AS 1 LEN 5", {{3, 1, 17}}},
      {"OPEN \"R\", 1 \"F\"", {{1, 1, 12}}},
      {"OPEN \"R\", 1, \"F\" 5", {{19, 1, 16}}},
      {"FIELD 1 X", {{1, 1, 8}}},
      {"FIELD 1, 10 A$", {{35, 1, 12}}},
      {"FIELD 1, 10 AS A%", {{6, 1, 14}}},
      {"FIELD 1, 10 AS A$ B$", {{1, 1, 17}}},
      {"DIM S AS STRING * 4: FIELD 1, 4 AS S", {{6, 1, 34}}},
  };
  for (const ErrorCase& c : cases) check(c);
}

TEST(StatementErrors, DataErrorHandlingAndSystem) {
  CompileOptions events;
  events.events = 1;
  const ErrorCase cases[] = {
      {"DATA \"A\" B", {{1, 1, 8}}},
      // An item must fit its length byte below the pool's end mark 255.
      {std::string("DATA ") + std::string(255, 'A'), {{14, 1, 259}}},
      {std::string("DATA ") + std::string(254, 'A') + "   ", {}},
      {"READ 5", {{13, 1, 4}}},
      {"READ A B", {{1, 1, 7}}},
      {"RESTORE \"X\"", {{2, 1, 7}}},  // no label: RESTORE alone, then the statement loop
      {"MID(A$, 1) = B$", {{8, 1, 3}}},
      {"MID$ A$", {{7, 1, 4}}},
      {"MID$(5, 1) = B$", {{13, 1, 5}}},
      {"MID$(A%, 1) = B$", {{6, 1, 5}}},
      {"MID$(A$ 1) = B$", {{1, 1, 7}}},
      {"MID$(A$, 1 X) = B$", {{1, 1, 11}}},
      {"MID$(A$, 1, 2 X) = B$", {{5, 1, 14}}},
      {"MID$(A$, 1) B$", {{3, 1, 11}}},
      {"INCR 5", {{13, 1, 4}}},
      {"INCR A$", {{6, 1, 4}}},
      {"INCR A 5", {{1, 1, 7}}},
      {"ON ERROR X", {{42, 1, 8}}},
      {"ON ERROR GOTO -1", {{10, 1, 13}}, with_on_error()},
      // The option check comes after the code: the label is resolved first.
      {"ON ERROR GOTO 0", {{44, 1, 13}}},
      {"RESUME NEXT", {{45, 1, 6}}},
      {"RESUME", {}},
      {"TRAP USER(3) ON", {{61, 1, 12}}},
      {"TRAP RETURN", {{61, 1, 4}}},
      {"TRAP X", {{8, 1, 4}}, events},
      {"TRAP USER 3", {{7, 1, 9}}, events},
      {"TRAP USER(3 ON", {{5, 1, 12}}, events},
      {"TRAP USER(3) GO", {{8, 1, 12}}, events},
      {"ON END X", {{62, 1, 6}}},
      {"ON END DO X", {{37, 1, 9}}},
      {"X = 1: ON END DO X", {{37, 1, 16}}},
      {"DEF SEG 5", {{3, 1, 7}}},
      {"POKE 1 X", {{1, 1, 7}}},
      {"OUT 1 X", {{1, 1, 6}}},
  };
  for (const ErrorCase& c : cases) check(c);
}

TEST(StatementErrors, Declarations) {
  const ErrorCase cases[] = {
      {"DIM A(0)", {{14, 1, 7}}},
      {"DIM A(1 TO 1)", {{14, 1, 12}}},
      {"DIM A(-5 TO 5)", {{14, 1, 13}}},
      {"DIM A(1,1,1,1,1,1,1,1)", {}},
      {"DIM A(1,1,1,1,1,1,1,1,1)", {{58, 1, 21}}},
      // 362880 elements: a 16-bit product would pass it in a wrapped form.
      {"DIM A(1,2,3,4,5,6,7,8)", {{14, 1, 19}}},
      {"DIM A(N)", {{38, 1, 6}}},
      {"DIM A(40000)", {{14, 1, 6}}},
      // The element count is kept whole: 256 x 256 does not wrap to 0.
      {"DIM A%(255, 255)", {{14, 1, 15}}},
      // The data area and the descriptor table are one segment each: the
      // variable that would not fit is refused, not wrapped over the header.
      {"DIM A#(8000), C%(650)\nX# = 1: Y# = 2", {{14, 2, 7}}},
      {"DIM A$(16350)\nB$ = \"x\"", {{14, 2, 0}}},
      {"DIM A$(16350)\nDIM B$(3)", {{14, 2, 8}}},
      {"DIM A#(4000, 4)", {{14, 1, 14}}},
      {"DIM A(10): DIM A(5)", {{16, 1, 14}}},
      {"DIM A(10 B", {{5, 1, 9}}},
      {"DIM 5", {{13, 1, 3}}},
      {"DIM A$ AS INTEGER", {{63, 1, 6}}},
      {"DIM A AS LONG", {{64, 1, 8}}},
      {"DIM S AS STRING * 0", {{14, 1, 17}}},
      {"DIM A(10): OPTION BASE 1", {{36, 1, 10}}},
      {"OPTION BASE 1: OPTION BASE 0", {{36, 1, 14}}},
      {"OPTION X", {{8, 1, 6}}},
      {"OPTION BASE X", {{18, 1, 11}}},
      {"OPTION BASE 2", {{14, 1, 11}}},
      {"DEFINT C-A", {{14, 1, 9}}},
      {"DEFINT A-A", {{14, 1, 9}}},
      {"DEFINT A-1", {{60, 1, 9}}},
      {"DEFINT 1", {{1, 1, 7}}},
      {"DEFINT A-C, X: DEFSTR S", {}},
      {"CONST 5 = 1", {{13, 1, 5}}},
      {"CONST N 1", {{3, 1, 8}}},
      {"CONST N = X", {{38, 1, 9}}},
      {"CONST N = 5: CONST N = 6", {}},
      {"DIM N: CONST N = 6", {{16, 1, 12}}},
      {"COMMON A, 5", {{19, 1, 9}}},
      {"COMMON A B", {{1, 1, 9}}},
      // The COMMON mark does not hide the type of a bare string from expressions.
      {"DIM S AS STRING\nCOMMON S\nS = \"x\": T$ = S + S: PRINT S", {}},
      {"PRINT: COMMON A", {{12, 1, 6}}},
      {"LOCAL A", {{32, 1, 0}}},
      {"SHARED A", {{32, 1, 0}}},
      {"SUB P\nLOCAL 5\nEND SUB", {{13, 2, 5}}},
      {"SUB P\nLOCAL A B\nEND SUB", {{1, 2, 8}}},
      {"SUB P\nSTATIC A\nLOCAL A\nEND SUB", {{16, 3, 5}}},
  };
  for (const ErrorCase& c : cases) check(c);
}

TEST(StatementErrors, Procedures) {
  // A rejected header leaves its END SUB line outside any body.
  const ErrorCase cases[] = {
      {"PRINT 1\nSUB P\nEND SUB", {{12, 2, 0}, {32, 3, 0}}},
      // After a rejected definition the body lines belong to no program.
      {"PRINT 1\nSUB P\nPRINT 2\nEND SUB", {{12, 2, 0}, {29, 3, 0}, {32, 4, 0}}},
      {"SUB 5", {{13, 1, 3}}},
      // The main program's open loop is reported when the SUB closes it, once.
      {"FOR I = 1 TO 2\nSUB P\nEND SUB", {{56, 2, 0}, {12, 2, 0}, {32, 3, 0}}},
      {"SUB P\nSUB Q\nEND SUB\nEND SUB", {{12, 2, 0}, {32, 4, 0}}},
      {"SUB P(X, X)\nEND SUB", {{16, 1, 8}, {32, 2, 0}}},
      {"SUB P(A(9))\nEND SUB", {{14, 1, 8}, {32, 2, 0}}},
      {"SUB P(A(2 X)\nEND SUB", {{5, 1, 10}, {32, 2, 0}}},
      {"SUB P(X Y)\nEND SUB", {{1, 1, 8}, {32, 2, 0}}},
      {"SUB P(X$ AS INTEGER)\nEND SUB", {{63, 1, 8}, {32, 2, 0}}},
      {"SUB P X\nEND SUB", {}},
      {"SUB P STATIC\nEND SUB", {}},
      {"SUB P Q\nEND SUB", {}},
      {"SUB P(X) Y\nEND SUB", {{48, 1, 8}, {32, 2, 0}}},
      {"DEF FNA = 1", {{7, 1, 8}}},
      {"DEF FNA(X) = X", {{48, 1, 10}}},
      // A string function by AS is no number, and a number no string.
      {"DEF FNS AS STRING\nEND DEF\nX = 1 + FNS()", {{6, 3, 7}}},
      {"DEF FNN AS INTEGER\nEND DEF\nX$ = FNN()", {{6, 3, 4}}},
      {"DEF FNA(X)\nFNA = X\nEND SUB", {{37, 3, 0}}},
      {"SUB P\nPRINT", {{37, 2, 0}}},
      // Statements behind END SUB are refused, and the body ends there all the same.
      {"SUB P\nX = 1: END SUB: Y = 2\nP", {{48, 2, 15}}},
      {"SUB P\nEND SUB: ' a comment\nP", {}},
      {"DEF FNA(X)\nEND DEF PRINT\nZ = FNA(1)", {{48, 2, 7}}},
      {"SUB X EXTERNAL \"\"", {{50, 1, 14}}},
      {"SUB X EXTERNAL X", {{46, 1, 14}}},
      {"SUB X EXTERNAL \"no such module.bin\"", {{47, 1, 6}}},
      {"EXIT SUB", {{29, 1, 0}}},
      {"EXIT DEF", {{29, 1, 0}}},
      {"SUB P(A(1))\nEND SUB\nP 5", {{40, 3, 2}}},
      {"SUB P\nGOTO 10\nEND SUB\n10 END", {{26, 2, 4}}},
      {"DIM A(3)\nINLINE A(1)", {{27, 2, 6}}},
      {"INLINE 1 X", {{1, 1, 9}}},
      {"INLINE \"\"", {{47, 1, 6}}},
      {"INLINE \"no such module.bin\"", {{47, 1, 6}}},
      {"INLINE 1+X", {{38, 1, 6}}},
      // Loops left open in a body are reported at its end and cannot pair
      // with statements of another procedure.
      {"SUB P\nFOR I = 1 TO 3\nEND SUB\nNEXT", {{56, 3, 0}, {24, 4, 0}}},
      {"SUB P\nWHILE 1\nDO\nEND SUB\nSUB Q\nWEND\nEND SUB", {{55, 4, 0}, {54, 4, 0}, {22, 6, 0}}},
      // A SUB's name is no variable: reading or storing it would address
      // the SUB record's offset.
      {"SUB P\nEND SUB\nX = P", {{6, 3, 3}}},
      {"SUB P\nEND SUB\nPRINT P + 1", {{6, 3, 5}}},
      {"SUB P\nEND SUB\nINPUT P", {{6, 3, 5}}},
      {"SUB P\nEND SUB\nREAD P", {{6, 3, 4}}},
      {"SUB P\nEND SUB\nINCR P", {{6, 3, 4}}},
      {"SUB P\nEND SUB\nX% = VARPTR(P)", {{13, 3, 12}}},
      {"SUB P\nEND SUB\nINLINE P", {{38, 3, 6}}},
  };
  for (const ErrorCase& c : cases) check(c);
}

}  // namespace
}  // namespace kvn::test
