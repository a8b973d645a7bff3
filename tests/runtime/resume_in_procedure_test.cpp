// Errors raised inside a SUB or a DEF FN and handled by the main program's
// handler: every RESUME form must find the failing frame, the caller's
// pending values and the string stack as they were, error after error.
#include <gtest/gtest.h>

#include "tests/runtime/basic_fixture.h"

namespace kvn::test {
namespace {

struct Case {
  const char* name;
  const char* source;
  const char* screen;  // behind the banner
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  CompileOptions options;
  options.on_error = 1;
  options.resume_next = 1;
  expect_basic_run(c.source, options, c.screen);
}

TEST(ResumeInProcedure, ResumeNext) {
  const Case cases[] = {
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
  for (const Case& c : cases) check(c);
}

TEST(ResumeInProcedure, ResumeAndResumeLabel) {
  const Case cases[] = {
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
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace kvn::test
