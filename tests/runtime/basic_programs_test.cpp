// BASIC programs through the compiler and the writer, run on the virtual
// PC and under DOSBox: the run-time and the generated code must agree.
#include <gtest/gtest.h>

#include "tests/runtime/basic_fixture.h"

namespace kvn::test {
namespace {

struct Program {
  const char* name;
  const char* source;
  const char* screen;  // behind the banner
  CompileOptions options;
  int exit_code = 0;  // a run-time error ends the program with its number
};

void check_basic(const Program& p) {
  SCOPED_TRACE(p.name);
  expect_basic_run(p.source, p.options, p.screen, p.exit_code);
}

CompileOptions with_resume() {
  CompileOptions o;
  o.on_error = 1;
  o.resume_next = 1;
  o.line_numbers = 1;
  return o;
}

TEST(BasicPrograms, StringsAndErrors) {
  const Program programs[] = {
      {"strings", R"(A$ = "Hello"
B$ = A$ + ", world"
PRINT B$; LEN(B$)
PRINT LEFT$(B$, 5); "|"; RIGHT$(B$, 5); "|"; MID$(B$, 8, 3); "|"; MID$(B$, 8)
PRINT INSTR(B$, "o"); "/"; INSTR(6, B$, "o"); "/"; ASC("A")
PRINT "["; SPACE$(3); "]"; STRING$(3, "*"); UCASE$("abc"); LCASE$("DEF")
PRINT "["; LTRIM$("  x  "); "]["; RTRIM$("  x  "); "]"
IF "ab" < "abc" THEN PRINT "less"
C$ = "12345"
LSET C$ = "ab"
PRINT "["; C$; "]"
RSET C$ = "ab"
PRINT "["; C$; "]"
MID$(C$, 4, 10) = "XYZ"
PRINT "["; C$; "]"
PRINT INSTR("aabab", "ab"); "/"; INSTR("xyz", "z"); "/"; INSTR("abcab", "abd"); "/"; INSTR(3, "ababab", "ba")
PRINT ("qaz" < "qba"); ("az" < "ba"); ("abcd" < "abce"); ("abcd" = "abcd"); ("abcde" > "abcd")
)",
       "Hello, world12\nHello|world|wor|world\n5/9/65\n[   ]***ABCdef\n[x  ][  x]\nless\n[ab   ]\n[   ab]\n"
       "[   XY]\n2/3/0/4\n-1-1-1-1-1\n",
       {}},
      {"handled errors", R"(ON ERROR GOTO handler
X% = 0
Y% = 1 \ X%
PRINT "after"; ERR; ERL
Z$ = MID$("abc", 1, 1)
MID$(Z$, 5, 1) = "q"
PRINT "mid"; ERR; ERL
END
handler:
PRINT "error"; ERR; ERL
RESUME NEXT
)",
       "error253\nafter253\nerror206\nmid206\n", with_resume()},
      {"unhandled error with line", R"(PRINT "one"
A$ = "x"
MID$(A$, 0, 1) = "y"
PRINT "two"
)",
       "one\nRun-time error #20 in line 3.\n", [] {
         CompileOptions o;
         o.line_numbers = 1;
         return o;
       }(), 20},
      // Counts beyond 32767 come back as 32767, never negative.
      {"counts beyond an integer", R"(A$ = STRING$(20000, "A") + STRING$(20000, "A") + "B"
PRINT LEN(A$); " "; INSTR(A$, "B"); " "; INSTR(30000, A$, "AB"); " "; LEN(A$) > 1000
PRINT FRE(0) > 0; FRE(-1) > 0; FRE(-2) > 0
A$ = ""
PRINT LEN(A$); " "; INSTR(5, "abcdefg", "f")
)",
       "32767 32767 32767 -1\n-1-1-1\n0 6\n",
       {}},
  };
  for (const Program& p : programs) check_basic(p);
}

// The floating-point error ends a program at once, but what it wrote to
// its files before is kept (it was lost in the output buffer).
TEST(BasicPrograms, FloatingPointErrorKeepsTheFilesWritten) {
  TempDir dir;
  std::string exe = compile_program(dir, R"(OPEN "OUT.TXT" FOR OUTPUT AS #1
PRINT #1, "kept"
X# = 1E300
X# = X# * X#
PRINT #1, "never"
)");
  ASSERT_FALSE(exe.empty());
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.exit_code, 1);
  EXPECT_EQ(read_file(dir.path / "OUT.TXT"), "kept\r\n");
  if (dosbox_available()) {
    std::filesystem::remove(dir.path / "OUT.TXT");
    RunResult box = run_under_dosbox(exe);
    EXPECT_EQ(box.exit_code, 1);
    EXPECT_EQ(read_file(dir.path / "OUT.TXT"), "kept\r\n");
  }
}

// A statement reached by a jump, a WEND, a RESUME label or the handler's
// entry runs its own line record, also in the middle of a line, and
// RESUME NEXT goes on under the failing statement's line.
TEST(BasicPrograms, JumpTargetsReportTheirOwnLine) {
  check_basic({"jump targets", R"(ON ERROR GOTO H
N = 1
GOTO 10
PRINT "skipped"
10 X = LOG(0)
ON N GOTO 30
PRINT "skipped"
30 X = LOG(0): GOTO MIDL
PRINT "x": MIDL: X = LOG(0): Y = LOG(0)
K = 1
WHILE LOG(K) < 1
K = K - 1: IF K < 0 THEN EXIT WHILE
WEND
X = LOG(0)
40 PRINT "end"
ON ERROR GOTO H2
X = LOG(0)
END
H: PRINT ERL; "|";
IF ERL = 14 THEN RESUME 40
RESUME NEXT
H2: X = SQR(-1)
)",
               "5|8|9|9|11|14|end\nRun-time error #20 in line 22.\n", with_resume(), 20});
}

}  // namespace
}  // namespace kvn::test
