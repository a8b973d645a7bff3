// Errors raised inside a SUB or a DEF FN and handled by the main program's
// handler: every RESUME form must find the failing frame, the caller's
// pending values and the string stack as they were, error after error.
#include <gtest/gtest.h>

#include "tests/runtime/basic_fixture.h"

namespace kvn::test {
namespace {

void check(const BasicCase& c) {
  SCOPED_TRACE(c.name);
  CompileOptions options;
  options.on_error = 1;
  options.resume_next = 1;
  expect_basic_run(c.source, options, c.screen);
}

TEST(ResumeInProcedure, ResumeNext) {
  const BasicCase cases[] = {
      // RETURN without GOSUB pops the words of a frame without locals: its
      // saved BP and string-stack top must survive the error call.
      {"SUB without locals, then the main program", R"(SUB P
RETURN
PRINT "in"
END SUB
ON ERROR GOTO H
P
P
RETURN
PRINT "x"
END
H: PRINT "h"; ERR
RESUME NEXT
)",
       "h4\nin\nh4\nin\nh4\nx\n"},
      // ... and in a frame with locals, its last local slots.
      {"SUB locals and parameter", R"(SUB Q (N%)
LOCAL A%, B%
A% = N% * 10: B% = N% * 100
RETURN
PRINT A%; B%; N%
END SUB
ON ERROR GOTO H
Q 1
Q 2
PRINT "done"
END
H: RESUME NEXT
)",
       "101001\n202002\ndone\n"},
      // The first result waits on the machine stack while the second call
      // fails and is resumed.
      {"integer DEF FN twice in one expression", R"(DEF FNF%(X%)
RETURN
FNF% = X% + 1
END DEF
ON ERROR GOTO H
A% = FNF%(1) + FNF%(2)
PRINT A%
END
H: PRINT "h"; ERR
RESUME NEXT
)",
       "h4\nh4\n5\n"},
      // The caller's string temporaries lie above the handler's string
      // level; the handler's own PRINT must not overwrite them.
      {"string DEF FN inside a concatenation", R"(DEF FNS$(A$)
RETURN
FNS$ = A$ + "!"
END DEF
ON ERROR GOTO H
X$ = "x": Y$ = "y"
B$ = "<" + FNS$(X$) + FNS$(Y$) + ">"
PRINT B$
END
H: PRINT "h"; ERR
RESUME NEXT
)",
       "h4\nh4\n<x!y!>\n"},
  };
  for (const BasicCase& c : cases) check(c);
}

TEST(ResumeInProcedure, ResumeAndResumeLabel) {
  const BasicCase cases[] = {
      {"RESUME retries the failing statement in the SUB", R"(SUB R
SHARED D%
Q% = 12 \ D%
PRINT "q"; Q%
END SUB
ON ERROR GOTO H
D% = 0
R
D% = 0
R
END
H: PRINT "h"; ERR: D% = D% + 3
RESUME
)",
       "h25\nq4\nh25\nq4\n"},
      {"RESUME retries inside a DEF FN", R"(DEF FNQ%(X%)
SHARED D%
FNQ% = X% \ D%
END DEF
ON ERROR GOTO H
D% = 0
PRINT FNQ%(8) + FNQ%(12)
END
H: PRINT "h"; ERR: D% = 4
RESUME
)",
       "h25\n5\n"},
      // The SUB's frame is abandoned each time; the main program's frame
      // and the error state must stay good for the next round.
      {"RESUME label out of a SUB, again and again", R"(SUB S
LOCAL T$
T$ = "t"
RETURN
PRINT "never"
END SUB
ON ERROR GOTO H
N% = 0
again: N% = N% + 1
IF N% > 3 THEN PRINT "end": END
S
PRINT "never"
END
H: PRINT "h"; N%
RESUME again
)",
       "h1\nh2\nh3\nend\n"},
      {"RESUME label out of a DEF FN", R"(DEF FNZ$(A$)
RETURN
FNZ$ = A$
END DEF
ON ERROR GOTO H
N% = 0
again: N% = N% + 1
IF N% > 2 THEN PRINT "end": END
B$ = "<" + FNZ$("a")
PRINT "never"
END
H: PRINT "h"; ERR
RESUME again
)",
       "h4\nh4\nend\n"},
  };
  for (const BasicCase& c : cases) check(c);
}

// Every RESUME form puts the real stack back to the level of the frame it
// goes on in: handled errors inside real expressions leave no entries
// behind (twenty would reach the first variables), and a DEF FN resumed in
// the middle of its caller's expression keeps the caller's operands.
TEST(ResumeInProcedure, RealStackLevels) {
  const BasicCase cases[] = {
      {"errors in the main program's real expressions", R"(ON ERROR GOTO H
A = 1: B = 2: Z = 0
FOR I% = 1 TO 40
Y = 3 * LOG(Z)
Y = 2 + 3 * (1 / Z)
NEXT
FOR I% = 1 TO 40
D = 0: Y = 1 + 8 / D
NEXT
PRINT A; B; Y
END
H: IF ERR = 25 AND D = 0 THEN D = 4: RESUME
RESUME NEXT
)",
       "123\n"},
      // The SUB's first pushes are its locals: they too must note the
      // frame's level, or each RESUME NEXT leaves them behind.
      {"errors in a SUB whose expression starts with locals", R"(SUB P
LOCAL L#, Z#, S!
FOR I% = 1 TO 30
Y# = L# / Z#
Y# = S! / Z#
NEXT
PRINT "p"
END SUB
ON ERROR GOTO H
A = 1: B = 2
P
PRINT A; B
END
H: RESUME NEXT
)",
       "p\n12\n"},
      {"a DEF FN resumed inside its caller's expression", R"(DEF FNX(Q)
FNX = LOG(Q)
FNX = 5
END DEF
DEF FNY(Q)
FNY = 2 * FNX(Q) + LOG(Q)
END DEF
ON ERROR GOTO H
A = 1: B = 2
PRINT 1 + FNX(0); 1 + FNX(0) * 2 + FNX(0); 3 + FNY(0)
FOR I% = 1 TO 30: S = S + (10 + FNX(0)): NEXT
PRINT S; A; B
END
H: RESUME NEXT
)",
       "6163\n45012\n"},
      {"RESUME retries inside a DEF FN in an expression", R"(DEF FNQ(X)
SHARED D
FNQ = X / D
END DEF
ON ERROR GOTO H
A = 1: B = 2
FOR I% = 1 TO 30
D = 0: S = S + (1 + FNQ(8))
NEXT
PRINT S; A; B
END
H: D = 2: RESUME
)",
       "15012\n"},
      {"RESUME label out of a DEF FN in an expression", R"(DEF FNX(Q)
FNX = LOG(Q)
END DEF
ON ERROR GOTO H
A = 1: B = 2
again: N% = N% + 1
IF N% > 30 THEN PRINT A; B: END
Y = 1 + 2 * FNX(0)
END
H: RESUME again
)",
       "12\n"},
  };
  for (const BasicCase& c : cases) check(c);
}

// RESUME and RESUME NEXT in a GOSUB subroutine keep its return address, so
// that its RETURN still goes back behind the GOSUB.
TEST(ResumeInProcedure, InsideGosubSubroutines) {
  const BasicCase cases[] = {
      {"GOSUB, nested GOSUB and ON GOSUB", R"(ON ERROR GOTO H
GOSUB 100
PRINT "a"
N% = 1: ON N% GOSUB 200
PRINT "b"
GOSUB 300
PRINT "c"
END
100 X% = 1 \ Z%: PRINT "in 100"
RETURN
200 GOSUB 100: X = LOG(0): PRINT "in 200"
RETURN
300 F% = 1: X% = 5 \ D%: PRINT "in 300"; X%
RETURN
H: IF ERR = 25 AND D% = 0 AND F% = 1 THEN D% = 5: RESUME
RESUME NEXT
)",
       "in 100\na\nin 100\nin 200\nb\nin 3001\nc\n"},
  };
  for (const BasicCase& c : cases) check(c);
}

// The statement cells name the last statement whose prologue ran, which
// after a procedure call is one of the procedure's: the error path finds
// the failing statement and its line in the failing code itself.
TEST(ResumeInProcedure, ErrorsAfterAProcedureReturned) {
  CompileOptions options;
  options.on_error = 1;
  options.resume_next = 1;
  options.line_numbers = 1;
  expect_basic_run(R"(DEF FNA(X)
FNA = X + 1
END DEF
SUB S
PRINT "s";
END SUB
ON ERROR GOTO H
Y = FNA(1) + LOG(0): PRINT "next"
S: Z = LOG(0): PRINT "next"
PRINT "end"
END
H: PRINT ERL;
RESUME NEXT
)",
                   options, "8next\ns9next\nend\n");
}

}  // namespace
}  // namespace kvn::test
