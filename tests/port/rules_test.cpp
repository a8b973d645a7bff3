// Each rewrite rule on a small listing: the text kvnport writes, and what
// that text does once compiled and run.
#include "tests/port/port_fixture.h"

namespace {

// Each row sends one listing through port(), whose whole output must equal the expected text with
// a zero status, and then through compile_and_run() under the same name, whose screen must match
// too. The table tests share that path with the hand-written ones further down, which look for
// fragments of the text instead, because there several rewrites meet in one line or one program
// has to run with different keys.
struct RuleCase {
  const char* name;
  const char* listing;
  const char* options;
  // Compared byte for byte, so line ends count: in the lower_crlf row the added DIM line must end
  // in \r\n like the listing's own lines.
  const char* ported;
  const char* screen;
  const char* keys;
};

const RuleCase kCases[] = {
    {"rem", "10 REMARKABLE\n20 PRINT \"A\"\n", "", "10 REM ARKABLE\n20 PRINT \"A\"\n", "A", ""},
    {"glued", "10 FOR I=1TO3: PRINT I;: NEXT I\n20 FOR J=1 TO 9STEP4: PRINT J;: NEXT J\n30 FOR K=1TON: NEXT K\n", "",
     "10 FOR I=1TO 3: PRINT I;: NEXT I\n20 FOR J=1 TO 9STEP 4: PRINT J;: NEXT J\n30 FOR K=1TO N: NEXT K\n", "123159", ""},
    {"let", "10 E=2\n20 E1=E*3\n30 PRINT E1\n", "", "10 E=2\n20 LET E1=E*3\n30 PRINT E1\n", "6", ""},
    {"same", "10 A=5: DIM A(3)\n20 A(2)=A\n30 PRINT A(2);A\n", "", "10 A=5: DIM A_ARR(3)\n20 A_ARR(2)=A\n30 PRINT A_ARR(2);A\n", "55",
     ""},
    {"nodim", "10 B(7)=1: C$(2,3)=\"X\"\n20 PRINT B(7);C$(2,3)\n", "",
     "DIM B(10) ' added\nDIM C$(10, 10) ' added\n10 B(7)=1: C$(2,3)=\"X\"\n20 PRINT B(7);C$(2,3)\n", "1X", ""},
    {"deffn", "10 DEF FNB(X)=FNA(X)*K\n20 DEF FNA(X)=X+1\n30 K=10: X=3\n40 PRINT FNB(2);X\n", "",
     "DEF FNA(X_FNA) ' from 20\nFNA = X_FNA+1\nEND DEF\nDEF FNB(X_FNB) ' from 10\nSHARED K\nFNB = FNA(X_FNB)*K\nEND DEF\n10\n20\n"
     "30 K=10: X=3\n40 PRINT FNB(2);X\n",
     "303", ""},
    {"dimvar", "10 N=4: DIM A(N), B(M+1)\n20 A(4)=1: B(100)=2\n30 PRINT A(4);B(100)\n", "",
     "10 N=4: DIM A(4), B(100)\n20 A(4)=1: B(100)=2\n30 PRINT A(4);B(100)\n", "12", ""},
    {"dimmax", "10 DIM A(M)\n20 A(7)=3: PRINT A(7)\n", "--dimmax 7", "10 DIM A(7)\n20 A(7)=3: PRINT A(7)\n", "3", ""},
    {"dimfirst", "10 GOSUB 100: PRINT A(5)\n20 END\n100 DIM A(5): A(5)=9: RETURN\n", "",
     "DIM A(5) ' from 100\n10 GOSUB 100: PRINT A(5)\n20 END\n100 A(5)=9: RETURN\n", "9", ""},
    {"fornext", "10 FOR I=1 TO 3\n20 IF I=2 THEN 40\n30 PRINT \"A\";I: NEXT I: GOTO 50\n40 PRINT \"B\";I: NEXT I\n50 PRINT \"END\"\n", "",
     "10 I =1 : FOR_LIM1# = 3 : FOR_BODY1:\n20 IF I=2 THEN 40\n"
     "30 PRINT \"A\";I: I = I + 1 : IF I <= FOR_LIM1# THEN GOTO FOR_BODY1 ELSE GOTO 50\n"
     "40 PRINT \"B\";I: I = I + 1 : IF I <= FOR_LIM1# THEN GOTO FOR_BODY1\n50 PRINT \"END\"\n",
     "A1\nB2\nA3\nEND", ""},
    {"fornext_step", "10 FOR I=9 TO 1 STEP -4\n20 IF I<5 THEN 40\n30 PRINT I;: NEXT I\n40 PRINT \"L\";I: NEXT I\n", "",
     "10 I =9 : FOR_LIM1# = 1 : FOR_STEP1# = -4 : FOR_BODY1:\n20 IF I<5 THEN 40\n"
     "30 PRINT I;: I = I + FOR_STEP1# : IF I >= FOR_LIM1# THEN GOTO FOR_BODY1\n"
     "40 PRINT \"L\";I: I = I + FOR_STEP1# : IF I >= FOR_LIM1# THEN GOTO FOR_BODY1\n",
     "95L1", ""},
    {"fornext_rem", "10 FOR I=1 TO 2\n20 IF I=1 THEN PRINT \"A\";: NEXT I: REM ONE\n30 PRINT \"B\";: NEXT I\n", "",
     "10 I =1 : FOR_LIM1# = 2 : FOR_BODY1:\n20 IF I=1 THEN PRINT \"A\";: I = I + 1 : IF I <= FOR_LIM1# THEN GOTO FOR_BODY1 REM ONE\n"
     "30 PRINT \"B\";: I = I + 1 : IF I <= FOR_LIM1# THEN GOTO FOR_BODY1\n",
     "AB", ""},
    {"traps", "10 IF 1=1 THEN PRINT \"Y\": REM NOTE\n20 GO TO 40\n30 GOTO 90\n40 IF 2=<3 GOTO 60\n50 PRINT \"NO\"\n60 SET=1: PRINT SET\n", "",
     "10 IF 1=1 THEN PRINT \"Y\" REM NOTE\n20 GOTO 40\n30 GOTO 90\n40 IF 2<=3 THEN GOTO 60\n50 PRINT \"NO\"\n60 SET_=1: PRINT SET_\nEND ' added\n"
     "90 PRINT \"Undefined line 90 in line 30\" : END ' added\n",
     "Y\n1", ""},
    {"keyword_names", "10 TIME=3: DO=2: T$=STR$(TIME)+LEFT$(\"AB\",1)\n20 PRINT TIME*DO;T$\n", "",
     "10 TIME_=3: DO_=2: T$=STR$(TIME_)+LEFT$(\"AB\",1)\n20 PRINT TIME_*DO_;T$\n", "63A", ""},
    {"missing_taken", "10 PRINT \"A\": GOSUB 500\n", "", "10 PRINT \"A\": GOSUB 500\nEND ' added\n500 PRINT \"Undefined line 500 in line 10\" : END ' added\n",
     "A\nUndefined line 500 in line 10", ""},
    {"data_colon", "10 READ A$,B$: PRINT A$;B$\n20 DATA X,Y: REM TWO: DATA Z\n", "",
     "10 READ A$,B$: PRINT A$;B$\n20 DATA X,Y\nREM TWO: DATA Z\n", "XY", ""},
    {"randomize", "10 RANDOMIZE: X=RND(1)\n20 IF X>=0 AND X<=1 THEN PRINT \"OK\"\n", "",
     "10 RANDOMIZE TIMER / 3: X=RND(1)\n20 IF X>=0 AND X<=1 THEN PRINT \"OK\"\n", "OK", ""},
    {"lower_crlf", "10 a=1: a(2)=3\r\n20 print a(2);a\r\n", "", "DIM A_ARR(10) ' added\r\n10 a=1: A_ARR(2)=3\r\n20 print A_ARR(2);a\r\n", "31", ""},
    {"unchanged", "10 INPUT \"N\";N\n20 PRINT N*2\n", "", "10 INPUT \"N\";N\n20 PRINT N*2\n", "N?4\n8", "4{Enter}"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RuleCase; without it a failure would dump the row's raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class PortRules : public PortRunTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(PortRules, PortsCompilesAndRuns) {
  const RuleCase& c = GetParam();
  // A mismatch here does not stop the test, so the program's behaviour is still checked. The
  // report is streamed only after port() has run and therefore belongs to this row.
  EXPECT_EQ(port(c.name, c.listing, c.options), c.ported) << report_;
  // Zero is also expected for listings that jump to undefined lines, such as traps and
  // missing_taken.
  EXPECT_EQ(status_, 0) << report_;
  EXPECT_EQ(compile_and_run(c.name, c.keys), c.screen);
}

// GoogleTest accepts only letters, digits and underscores here, and each name must be unique
// within the table.
std::string case_name(const ::testing::TestParamInfo<RuleCase>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, PortRules, ::testing::ValuesIn(kCases), case_name);

}  // namespace

namespace {

class PortCombined : public PortRunTest {};

// A loop of jumps skips its body as the classic loop does: the guard jumps
// behind the first NEXT, where the interpreter went on.
TEST_F(PortCombined, RewrittenLoopSkipsItsBodyUnderClassicPrint) {
  // N is typed at run time, so a single port covers both the empty loop and the full one.
  const char* listing = "10 INPUT N\n20 FOR I=1 TO N\n30 IF I=2 THEN 50\n40 PRINT \"A\";I: NEXT I: GOTO 60\n50 PRINT \"B\";I: NEXT I\n60 PRINT \"END\";I\n";
  std::string out = port("skip", listing, "--classic-print");
  EXPECT_NE(out.find("20 I =1 : FOR_LIM1# = N : IF NOT (I <= FOR_LIM1#) THEN GOTO FOR_SKIP1\nFOR_BODY1:\n"), std::string::npos) << out;
  EXPECT_NE(out.find("I = I + 1 : IF I <= FOR_LIM1# THEN GOTO FOR_BODY1\nFOR_SKIP1: GOTO 60\n"), std::string::npos) << out;
  EXPECT_EQ(compile_and_run("skip", "0{Enter}"), "? 0\nEND 1");
  EXPECT_EQ(compile_and_run("skip", "3{Enter}"), "? 3\nA 1\nB 2\nA 3\nEND 4");
}

// Renaming makes the line longer than the text buffer takes: it is split
// behind a colon first, then inside the statement with the continuation.
TEST_F(PortCombined, LinesTooLongAfterTheRewritesAreSplit) {
  // The listing line has 246 characters and fits; renaming 45 uses of A(1) to A_ARR(1) adds 4
  // each, which makes 426.
  std::string sum = "A(1)";
  for (int i = 1; i < 44; ++i) sum += "+A(1)";
  std::string out = port("long", "10 A=5: A(1)=2: X=" + sum + ": PRINT X\n");
  EXPECT_NE(report_.find("line 10: small traps: line longer than 255 characters after the rewrites: split in 3 lines (safe)"), std::string::npos)
      << report_;
  std::stringstream lines(out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 255u) << line;
    ++count;
  }
  EXPECT_EQ(count, 4);  // the added DIM and the three parts
  // The part behind the colon carries no line number of its own.
  EXPECT_NE(out.find("\n10 A=5: A_ARR(1)=2:\nX=A_ARR(1)+"), std::string::npos) << out;
  // The assignment to X alone is still over 255 characters, so a colon split cannot be enough.
  EXPECT_NE(out.find("+ _\nA_ARR(1)+"), std::string::npos) << out;
  // 44 terms of 2 each.
  EXPECT_EQ(compile_and_run("long"), "88");
}

// Seven significant digits, and the exponent form beyond them.
TEST_F(PortCombined, ClassicNumbersHaveSevenDigits) {
  port("digits", "10 PRINT 1/3;123456789;1E6;1E7;.01;.001;-.00012345;999.99996\n", "--classic-print");
  // 1E6 just fits in seven digits while 1E7 does not, and 999.99996 rounds up to 1000. A positive
  // number has a blank in place of its sign, and a blank follows each number.
  EXPECT_EQ(compile_and_run("digits"), " .3333333  1.234568E+08  1000000  1E+07  .01  1E-03 -1.2345E-04  1000");
}

// Two rules on one statement: the colon before the REM goes, and the REM
// must not then be taken for a PRINT item by the classic layout.
TEST_F(PortCombined, CommentAfterThenStaysACommentUnderClassicPrint) {
  std::string out = port("remprint", "10 IF 1=1 THEN PRINT 5: REM NOTE\n20 PRINT \"E\"\n", "--classic-print");
  EXPECT_NE(out.find("10 IF 1=1 THEN PRINT FN_NUM$(5) REM NOTE\n"), std::string::npos) << out;
  // The E on a row of its own shows that the PRINT before the comment still ends its line.
  EXPECT_EQ(compile_and_run("remprint"), " 5\nE");
}

}  // namespace
