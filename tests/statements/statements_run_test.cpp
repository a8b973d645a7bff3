// Whole programs compiled by kvnc and run by kvnrun on the real run-time,
// for the statements whose services it already has. Each program checks
// its own results and executes RETURN without GOSUB (run-time error 4)
// when one is wrong, PRINT "OK" when all are right; the screen and the
// exit status must be exactly that.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/kvnc_run_fixture.h"

namespace {

class StatementsRun : public KvncRunTest {
 protected:
  StatementsRun() : KvncRunTest("statements_run_test") {}
};

TEST_F(StatementsRun, ProceduresDataAndMemory) {
  const char* source =
      "DEFINT A-Z\n"
      "DIM V(3), F AS STRING * 5\n"
      "SUB BUMP(N)\nINCR N, 2\nDECR N\nEND SUB\n"
      // LOCAL variables start fresh at every call; EXIT SUB leaves at once.
      "SUB FRESH(R$)\nLOCAL L$, K\nIF L$ <> \"\" THEN RETURN\nIF K <> 0 THEN RETURN\n"
      "L$ = \"X\": K = 5\nR$ = R$ + L$\nEXIT SUB\nR$ = \"BAD\"\nEND SUB\n"
      "DEF FNPICK(X)\nFNPICK = X * 2\nIF X > 100 THEN EXIT DEF\nFNPICK = X * 3\nEND DEF\n"
      "A = 1: INCR A: INCR A, 5: DECR A, 2: IF A <> 5 THEN RETURN\n"
      "V(2) = 7: INCR V(2): DECR V(2), 3: IF V(2) <> 5 THEN RETURN\n"
      "I = 1: INCR V(I), V(2): IF V(1) <> 5 THEN RETURN\n"
      "B = 1: BUMP B: IF B <> 2 THEN RETURN\n"
      "S$ = \"\": FRESH S$: FRESH S$: IF S$ <> \"XX\" THEN RETURN\n"
      "IF FNPICK(2) <> 6 THEN RETURN\nIF FNPICK(200) <> 400 THEN RETURN\n"
      "T$ = \"ABCDEF\": MID$(T$, 2) = \"xy\": IF T$ <> \"AxyDEF\" THEN RETURN\n"
      "MID$(T$, 5, 1) = \"123\": IF T$ <> \"AxyD1F\" THEN RETURN\n"
      "F = \"HELLO\": MID$(F, 1) = \"J\": IF F <> \"JELLO\" THEN RETURN\n"
      "DEF SEG: POKE VARPTR(A), 9: IF A <> 9 THEN RETURN\n"
      "INLINE &H90, <&H90\n"
      "CLS\nPRINT \"OK\"\nEND\n";
  expect_run("procs", source, "OK\n");
}

TEST_F(StatementsRun, PrintAndWriteLayout) {
  // A "," moves to the next tab stop.
  expect_run("layout",
             "PRINT \"A\"; \"B\", \"C\"\nPRINT \"X\";\nPRINT \"Y\"\nWRITE \"Q\", \"R\"\n"
             "PRINT SPC(3); \"S\"\nPRINT \"OK\"\nEND\n",
             "AB      C\nXY\n\"Q\",\"R\"\n   S\nOK\n");
}

TEST_F(StatementsRun, OnErrorAndResume) {
  const char* source =
      "ON ERROR GOTO H\n"
      "N% = 0\nRETURN\nIF N% <> 1 THEN PRINT \"BAD\": END\n"
      "RETURN\nIF N% <> 2 THEN PRINT \"BAD\": END\n"
      "ON ERROR GOTO 0\nPRINT \"OK\"\nEND\n"
      "H: INCR N%: RESUME NEXT\n";
  expect_run("onerror", source, "OK\n", 0, "--on-error --resume-next");
  // RESUME with a label continues there.
  const char* to_label =
      "ON ERROR GOTO H\nRETURN\nPRINT \"BAD\"\nEND\n"
      "H: RESUME 10\n10 PRINT \"OK\"\nEND\n";
  expect_run("resumelabel", to_label, "OK\n", 0, "--on-error");
}

// Arrays of each type with one to eight dimensions, passed whole and by
// element, and DATA read into elements, parameters and fixed-length strings.
TEST_F(StatementsRun, ArraysParametersAndData) {
  const char* source =
      "OPTION BASE 1\n"
      "DIM A%(2,2,2,2,2,2,2,2), B!(2 TO 5, 3), C#(2, 0 TO 2, 2), S$(3, 2), F(2, 2) AS STRING * 2\n"
      "SUB P8(X%(8), V%)\nX%(2,1,2,1,2,1,2,1) = V%: INCR X%(1,1,1,1,1,1,1,2), V%\nEND SUB\n"
      "SUB P3(Y!(2), Z#(3), W$(2), N)\nY!(2, 3) = N / 4: Y!(5, 1) = -N\n"
      "Z#(2, 0, 1) = N * 1.5#: W$(3, 2) = \"w\": W$(1, 1) = \"a\"\nEND SUB\n"
      // Scalars and elements arrive by reference: READ and INCR reach the caller.
      "SUB T(I%, R!, D#, Q$)\nREAD I%, R!, Q$\nINCR D#, .5\nEND SUB\n"
      "DEF FNSUM%(Q%(8))\nFNSUM% = Q%(2,1,2,1,2,1,2,1) + Q%(1,1,1,1,1,1,1,2)\nEND DEF\n"
      "P8 A%(), 9\n"
      "IF A%(2,1,2,1,2,1,2,1) <> 9 OR A%(1,1,1,1,1,1,1,2) <> 9 OR FNSUM%(A%()) <> 18 THEN RETURN\n"
      "P3 B!(), C#(), S$(), 3\n"
      "IF B!(2, 3) <> .75 OR B!(5, 1) <> -3 OR C#(2, 0, 1) <> 4.5 THEN RETURN\n"
      "IF S$(3, 2) <> \"w\" OR S$(1, 1) <> \"a\" THEN RETURN\n"
      "F(2, 2) = \"xyz\": IF F(2, 2) <> \"xy\" THEN RETURN\n"
      "T A%(1,1,1,1,1,1,1,1), B!(3, 2), C#(1, 1, 1), S$(2, 2)\n"
      "IF A%(1,1,1,1,1,1,1,1) <> 7 OR B!(3, 2) <> 1.25 OR C#(1, 1, 1) <> .5 OR S$(2, 2) <> \"rd\" THEN RETURN\n"
      "READ F(1, 1), C#(2, 2, 2): IF F(1, 1) <> \"LM\" OR C#(2, 2, 2) <> 1000 THEN RETURN\n"
      "RESTORE L2: READ S$(1, 2), A%(2, 2, 2, 2, 2, 2, 2, 2)\n"
      "IF S$(1, 2) <> \"q, r\" OR A%(2, 2, 2, 2, 2, 2, 2, 2) <> -4 THEN RETURN\n"
      "RESTORE: READ B!(4, 1): IF B!(4, 1) <> 7 THEN RETURN\n"
      "CLS\nPRINT \"OK\"\nEND\n"
      "DATA 7, 1.25, \"rd\", lmn, 1E3\n"
      "L2: DATA \"q, r\", -4\n";
  expect_run("arrays", source, "OK\n");
}

// A DEF FN typed by AS after its header, bare name and all.
TEST_F(StatementsRun, FunctionResultsTypedByAs) {
  const char* source =
      "DEF FNS(X) AS STRING\nFNS = \"q\" + CHR$(48 + X)\nEND DEF\n"
      "DEF FNI(X) AS INTEGER\nFNI = X * 1.5\nEND DEF\n"
      // A fixed-length result is cut and padded to its length, EXIT DEF too.
      "DEF FNF(X) AS STRING * 3\nFNF = \"abcdef\"\nIF X > 1 THEN EXIT DEF\nFNF = \"x\"\nEND DEF\n"
      "IF FNS(1) <> \"q1\" OR FNS(2) + \"!\" <> \"q2!\" THEN RETURN\n"
      "Y$ = FNS(3): IF Y$ <> \"q3\" THEN RETURN\n"
      "IF FNI(3) <> 4 THEN RETURN\n"
      "IF FNF(1) <> \"x  \" OR FNF(2) <> \"abc\" OR LEN(FNF(1)) <> 3 THEN RETURN\n"
      "CLS\nPRINT \"OK\"\nEND\n";
  expect_run("fnas", source, "OK\n");
}

}  // namespace
