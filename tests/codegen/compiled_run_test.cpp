// Expressions, stores and calls compiled by kvnc and run by kvnrun with the
// real run-time: each program checks its own results and executes RETURN
// without GOSUB (run-time error 4) when one is wrong, PRINT "OK" and END
// when all are right.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/kvnc_run_fixture.h"

namespace {

class CodegenRun : public KvncRunTest {
 protected:
  CodegenRun() : KvncRunTest("codegen_run_test") {}
};

TEST_F(CodegenRun, ExpressionsComputeWhatTheySay) {
  struct Case {
    const char* name;
    const char* source;
  } cases[] = {
      {"int_ops",
       "X% = 6: Y% = -7\n"
       "IF NOT (5 < X%) THEN RETURN\nIF 7 < X% THEN RETURN\nIF X% >= 7 THEN RETURN\n"
       "IF Y% \\ 2 <> -3 THEN RETURN\nIF Y% MOD 2 <> -1 THEN RETURN\nIF -7 MOD 2 <> -1 THEN RETURN\n"
       "IF X% * 16 <> 96 THEN RETURN\nIF X% * 1024 <> 6144 THEN RETURN\nIF X% * -3 <> -18 THEN RETURN\n"
       "IF 1 SHL X% <> 64 THEN RETURN\nIF Y% SHR 14 <> 3 THEN RETURN\nIF X% SHL 0 <> 6 THEN RETURN\n"
       "IF (X% + 1) * (Y% - 1) <> -56 THEN RETURN\nIF 100 - X% <> 94 THEN RETURN\n"
       "IF 50 \\ X% <> 8 THEN RETURN\nIF 50 MOD X% <> 2 THEN RETURN\n"
       "I% = 1: I% = I% + 1: I% = I% - 5: I% = I% + X%: I% = I% - Y%\nIF I% <> 10 THEN RETURN\n"
       "IF (X% > 5 AND Y% < 0) = 0 THEN RETURN\nIF (X% XOR 3) <> 5 THEN RETURN\n"
       "Z% = 32767: Z% = Z% + 1\nIF Z% <> &H8000 THEN RETURN\n"
       "PRINT \"OK\"\nEND\n"},
      {"strings",
       "A$ = \"HEL\" + \"LO\"\nIF A$ <> \"HELLO\" THEN RETURN\n"
       "IF LEFT$(A$, 2) + CHR$(33) <> \"HE!\" THEN RETURN\nN% = 72: IF CHR$(N%) + \"I\" <> \"HI\" THEN RETURN\n"
       "IF MID$(A$, 2) <> \"ELLO\" THEN RETURN\nIF MID$(A$, 2, 2) <> \"EL\" THEN RETURN\n"
       "IF STRING$(3, \"xyz\") <> \"xxx\" THEN RETURN\nIF INSTR(A$, \"LL\") <> 3 THEN RETURN\n"
       "IF INSTR(4, A$, \"L\") <> 4 THEN RETURN\nIF LEN(A$ + A$) <> 10 THEN RETURN\n"
       "IF NOT (A$ > \"HELL\") THEN RETURN\nIF \"\" = A$ THEN RETURN\n"
       "B$ = A$: B$ = B$ + \"!\"\nIF B$ <> \"HELLO!\" THEN RETURN\nIF A$ <> \"HELLO\" THEN RETURN\n"
       "PRINT \"OK\"\nEND\n"},
      {"procs",
       "DEFINT A-Z\n"
       "SUB ADDONE(N)\nN = N + 1\nEND SUB\n"
       "SUB JOIN(S$, T$, R$)\nR$ = S$ + T$\nEND SUB\n"
       "SUB TOTAL(A(1), T)\nT = 0\nFOR I = LBOUND(A(1)) TO UBOUND(A(1))\nT = T + A(I)\nNEXT\nEND SUB\n"
       "SUB PICK(G(2), V)\nV = G(2, 1) * 100 + G(1, 3)\nEND SUB\n"
       "SUB PASS(G(2), V)\nPICK G(), V\nEND SUB\n"
       "DEF FNSQ(X)\nFNSQ = X * X\nEND DEF\n"
       "DIM B(3 TO 6), M(1 TO 2, 1 TO 3), L$(2)\n"
       "K = 5: ADDONE K: ADDONE K + 1\nIF K <> 6 THEN RETURN\n"
       "B(4) = 3: ADDONE B(4)\nIF B(4) <> 4 THEN RETURN\n"
       "FOR I = 3 TO 6: B(I) = I * 10: NEXT\nTOTAL B(), R\nIF R <> 180 THEN RETURN\n"
       "M(2, 1) = 21: M(1, 3) = 13\nPICK M(), V\nIF V <> 2113 THEN RETURN\nPASS M(), W\nIF W <> 2113 THEN RETURN\n"
       "L$(1) = \"AB\"\nJOIN L$(1), \"C\" + \"D\", L$(2)\nIF L$(2) <> \"ABCD\" THEN RETURN\n"
       "IF FNSQ(7) + 1 <> 50 THEN RETURN\nIF FNSQ(FNSQ(2)) <> 16 THEN RETURN\n"
       "PRINT \"OK\"\nEND\n"},
  };
  for (const auto& c : cases) expect_run(c.name, c.source, "OK\n");
}

TEST_F(CodegenRun, RangeCheckStopsBothEnds) {
  struct Case {
    const char* name;
    int index;
    bool fails;
  } cases[] = {{"range_hi", 10, true}, {"range_lo", 4, true}, {"range_ok", 9, false}};
  for (const auto& c : cases) {
    std::string src = "DIM A%(5 TO 9)\nI% = " + std::to_string(c.index) + "\nX% = A%(I%)\nPRINT \"OK\"\nEND\n";
    expect_run(c.name, src, c.fails ? "Run-time error #1 at address 0000:0041\n" : "OK\n", c.fails ? 1 : 0, "--range-check");
  }
}

// Reals travel on the real stack through the run-time's number services;
// until the run-time has them, it stops such a program with "Illegal
// function call" (error 20), and the test waits for them.
TEST_F(CodegenRun, RealsAndConversions) {
  expect_run("reals",
             "SUB HALF(V#, W!)\nW! = V# / 2\nEND SUB\n"
             "X! = 2.9\nI% = X!\nIF I% <> 3 THEN RETURN\nJ% = 2.9\nIF J% <> 3 THEN RETURN\n"
             "Y# = X! * 2\nIF Y# < 5.7 OR Y# > 5.9 THEN RETURN\nIF NOT (Y# > 5) THEN RETURN\n"
             "IF 6 < Y# THEN RETURN\nZ# = 7 / 2: IF Z# <> 3.5 THEN RETURN\n"
             "P# = 2 ^ 3: IF P# <> 8 THEN RETURN\nN# = -Y#: IF N# > -5 THEN RETURN\n"
             "DIM R#(3): R#(1) = 1.5: R#(2) = R#(1) * 2: IF R#(2) <> 3 THEN RETURN\n"
             "K% = 7: D# = K%: IF D# / 2 <> 3.5 THEN RETURN\n"
             "HALF 9, H!: IF H! <> 4.5 THEN RETURN\nS! = 3: HALF S!, H!: IF H! <> 1.5 THEN RETURN\n"
             "IF X# THEN RETURN\nIF X! = 0 THEN RETURN\n"
             "PRINT \"OK\"\nEND\n",
             "OK\n");
}

// The statement prologue's words as the run-time uses them: the line
// record names the failing line, the ON ERROR address lets RESUME retry
// the statement, the RESUME NEXT address continues with the next one.
TEST_F(CodegenRun, ProloguesServeErrorHandling) {
  const char* bad = "DIM A%(5 TO 9)\nI% = 10\nX% = A%(I%)\nPRINT \"OK\"\nEND\n";
  expect_run("line_record", bad, "Run-time error #1 in line 3.\n", 1, "--range-check --line-numbers");
  expect_run("resume", std::string("ON ERROR GOTO H\n") + bad + "H: I% = 7: RESUME\n", "OK\n", 0,
             "--range-check --on-error");
  expect_run("resume_next",
             "ON ERROR GOTO H\nDIM A%(5 TO 9)\nI% = 10\nX% = A%(I%): C% = 1\nIF C% <> 1 THEN RETURN\n"
             "PRINT \"OK\"\nEND\nH: N% = N% + 1: IF N% > 1 THEN RETURN\nRESUME NEXT\n",
             "OK\n", 0, "--range-check --on-error --resume-next");
}

}  // namespace
