// Event traps: BASIC programs compiled with event trapping, raising events
// by setting their bits in the data segment with POKE, run on the virtual
// PC and under DOSBox.
#include <gtest/gtest.h>

#include "tests/runtime/basic_fixture.h"

namespace kvn::test {
namespace {

void check_events(const BasicCase& p) {
  SCOPED_TRACE(p.name);
  CompileOptions options;
  options.events = 1;
  options.on_error = 1;
  options.resume_next = 1;
  options.line_numbers = 1;
  expect_basic_run(p.source, options, p.screen);
}

TEST(EventTraps, OrderPendingAndDroppedEvents) {
  check_events({"order, held back, dropped", R"(DEF SEG
TRAP USER(3) GOSUB three
TRAP USER(20) GOSUB twenty
TRAP USER(3) ON
TRAP USER(20) ON
$EVENT OFF
POKE 0, 4
POKE 2, 8
$EVENT ON
PRINT "a"
TRAP USER(5) GOSUB five
TRAP USER(5) STOP
POKE 0, 16
PRINT "b"
POKE 0, 16
PRINT "c"
TRAP USER(5) ON
PRINT "d"
TRAP USER(7) GOSUB seven
POKE 0, 64
PRINT "e"
TRAP USER(5) STOP
POKE 0, 16
PRINT "f"
TRAP USER(5) OFF
TRAP USER(5) ON
X = 1.5
PRINT "g"; X * 2; PEEK(0)
END
$EVENT OFF
three: PRINT "t3": TRAP RETURN
twenty: PRINT "t20": TRAP RETURN
five: PRINT "t5": TRAP RETURN
seven: PRINT "t7": TRAP RETURN
)",
                "t20\na\nt3\nb\nc\nt5\nt5\nd\ne\nf\ng30\n"});
}

TEST(EventTraps, NestedRoutinesAndErrors) {
  check_events({"nesting and errors", R"(ON ERROR GOTO handler
DEF SEG
TRAP USER(1) GOSUB one
TRAP USER(2) GOSUB two
TRAP USER(1) ON
TRAP USER(2) ON
POKE 0, 1
PRINT "back"
TRAP RETURN
TRAP USER(0) ON
TRAP USER(33) GOSUB one
TRAP USER(3) ON
POKE 0, 4
PRINT "end"
END
one: PRINT "in1"
POKE 0, 2
PRINT "out1"
TRAP USER(1) ON
TRAP RETURN
two: PRINT "in2": TRAP RETURN
handler:
PRINT "error"; ERR; ERL
RESUME NEXT
)",
                "in1\nin2\nout1\nerror3219\nback\nerror339\nerror2010\nerror2011\nend\n"});
}

// The routine runs in the frame of the procedure that set it, so it sees
// and changes that procedure's locals and parameters; once that procedure
// has returned, its trap's events are dropped.
TEST(EventTraps, RoutineInsideASub) {
  check_events({"routine in a SUB", R"(SUB Q (N%)
LOCAL A%
A% = N% * 10
TRAP USER(4) GOSUB inq
TRAP USER(4) ON
DEF SEG
POKE 0, 8
PRINT "after"; A%
TRAP USER(4) OFF
GOTO skipq
inq: PRINT "in"; A%; N%
A% = A% + 1
TRAP RETURN
skipq:
END SUB
SUB R
TRAP USER(5) GOSUB inr
TRAP USER(5) ON
GOTO skipr
inr: PRINT "gone": TRAP RETURN
skipr:
END SUB
Q 3
PRINT "done"
R
DEF SEG
POKE 0, 16
PRINT "left on"
)",
                "in303\nafter31\ndone\nleft on\n"});
}

}  // namespace
}  // namespace kvn::test
