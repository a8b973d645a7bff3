#include <gtest/gtest.h>

#include <string>

#include "tests/support/kvnc_run_fixture.h"

namespace {

// Control flow as the compiled program sees it: each program checks its
// own results and executes RETURN without GOSUB (run-time error 4) when one
// is wrong, PRINT "OK" and END when all are right. Compiled by kvnc, run by
// kvnrun, which must end it with the exit status the program gave.
class CompiledRun : public KvncRunTest {
 protected:
  CompiledRun() : KvncRunTest("compiled_run_test") {}
};

TEST_F(CompiledRun, ControlFlowDoesWhatItSays) {
  struct Case {
    const char* name;
    const char* source;
  } cases[] = {
      {"for_once", "FOR I% = 10 TO 1: C% = C% + 1: NEXT\nIF C% <> 1 THEN RETURN\nIF I% <> 11 THEN RETURN\nPRINT \"OK\"\nEND"},
      {"for_step", "FOR I% = 1 TO 10 STEP 3: C% = C% + 1: NEXT I%\nIF C% <> 4 THEN RETURN\n"
                   "FOR I% = 5 TO 1 STEP -2: D% = D% + I%: NEXT\nIF D% <> 9 THEN RETURN\n"
                   "FOR I% = 1 TO 3 STEP 0: E% = E% + 1: NEXT\nIF E% <> 1 THEN RETURN\nPRINT \"OK\"\nEND"},
      {"for_exit", "FOR I% = 1 TO 10\nIF I% = 4 THEN EXIT FOR\nNEXT\nIF I% <> 4 THEN RETURN\n"
                   "FOR J% = 1 TO 5\nIF J% > 2 THEN CONTINUE FOR\nK% = K% + 1\nNEXT\nIF K% <> 2 THEN RETURN\nPRINT \"OK\"\nEND"},
      {"nested_next", "FOR I% = 1 TO 3: FOR J% = 1 TO 4\nC% = C% + 1\nNEXT J%, I%\nIF C% <> 12 THEN RETURN\nPRINT \"OK\"\nEND"},
      {"do_times", "DO 0 TIMES: RETURN: LOOP\nDO 3 TIMES: C% = C% + 1: LOOP\nIF C% <> 3 THEN RETURN\nPRINT \"OK\"\nEND"},
      {"do_loops", "DO\nC% = C% + 1\nLOOP UNTIL C% = 5\nDO\nD% = D% + 1\nIF D% = 7 THEN EXIT DO\nLOOP\n"
                   "DO: E% = E% + 1: LOOP WHILE E% < 3\n"
                   "IF C% <> 5 THEN RETURN\nIF D% <> 7 THEN RETURN\nIF E% <> 3 THEN RETURN\nPRINT \"OK\"\nEND"},
      {"while", "WHILE C% < 6: C% = C% + 2: WEND\nIF C% <> 6 THEN RETURN\nPRINT \"OK\"\nEND"},
      {"exit_continue", "WHILE 1\nN% = N% + 1\nIF N% < 3 THEN CONTINUE WHILE\nEXIT WHILE\nRETURN\nWEND\n"
                        "IF N% <> 3 THEN RETURN\nDO\nM% = M% + 1\nIF M% < 4 THEN CONTINUE DO\nEXIT DO\nLOOP\n"
                        "IF M% <> 4 THEN RETURN\nPRINT \"OK\"\nEND"},
      {"if_forms", "X% = 2\nIF X% = 1 THEN\nRETURN\nELSEIF X% = 2 THEN\nY% = 20\nELSE\nRETURN\nEND IF\n"
                   "IF Y% <> 20 THEN RETURN\nIF X% = 2 THEN 10 ELSE 20\n10 IF X% = 3 THEN RETURN ELSE GOTO 30\n"
                   "20 RETURN\n30 PRINT \"OK\": END"},
      {"on_goto", "N% = 0: ON N% GOTO 10, 20\nN% = 3: ON N% GOTO 10, 20\nN% = 2: ON N% GOTO 10, 20\n10 RETURN\n"
                  "20 N% = 0: ON N% GOSUB 10, 20\nN% = 1: ON N% GOSUB 40\nIF M% <> 1 THEN RETURN\nPRINT \"OK\"\nEND\n"
                  "40 M% = M% + 1: RETURN"},
      {"gosub", "GOSUB 100, 200\nIF A% <> 1 THEN RETURN\nIF B% <> 2 THEN RETURN\nGOSUB 300\nEND\n"
                "100 A% = 1: RETURN\n200 B% = A% + 1: RETURN\n300 RETURN 400\n400 IF B% <> 2 THEN RETURN\nPRINT \"OK\"\nEND"},
  };
  for (const Case& c : cases) expect_run(c.name, c.source, "OK\n");
}

// A long flat ELSEIF chain is one block IF, however many branches it has:
// it compiles, and exactly the matching branch runs.
TEST_F(CompiledRun, LongElseIfChain) {
  std::string src = "X% = 277\nIF X% = 0 THEN\nRETURN\n";
  for (int i = 1; i < 300; ++i)
    src += "ELSEIF X% = " + std::to_string(i) + " THEN\nY% = Y% + " + std::to_string(i) + "\n";
  src += "ELSE\nRETURN\nEND IF\nIF Y% <> 277 THEN RETURN\nPRINT \"OK\"\nEND";
  expect_run("elseif_chain", src, "OK\n");
}

TEST_F(CompiledRun, RealLoops) {
  expect_run("real_loops",
             "FOR X = 0 TO 1 STEP 0.25: C% = C% + 1: NEXT\nIF C% <> 5 THEN RETURN\n"
             "FOR Y# = 1 TO 3: D% = D% + 1: NEXT\nIF D% <> 3 THEN RETURN\n"
             "Z = 2.5\nWHILE Z: Z = Z - 0.5: N% = N% + 1: WEND\nIF N% <> 5 THEN RETURN\nPRINT \"OK\"\nEND",
             "OK\n");
}

TEST_F(CompiledRun, ReturnWithoutGosubIsRunTimeErrorFour) {
  expect_run("bare_return", "X% = 1\nRETURN\nEND", "Run-time error #4 at address 0000:003B\n", 4);
  // With line records the run-time names the line.
  expect_run("bare_return_lines", "X% = 1\n\nY% = 2: RETURN\nEND", "Run-time error #4 in line 3.\n", 4, "--line-numbers");
}

}  // namespace
