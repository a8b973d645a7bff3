// kvnport as a command: bad input is refused with its line and nothing is
// written, the input is never written over, refusals say why, and --where
// leads from a line of the ported program back to the classic line.
#include "tests/port/port_fixture.h"

namespace {

// The tests run kvnport through the shell in the fixture's dir_, and are skipped when the binary
// is not built.
class Kvnport : public PortRunTest {};

struct BadInput {
  const char* name;
  // A std::string because the binary case holds a NUL. Its explicit length of 22 counts the 11
  // bytes of the first line, then 20 PR, the NUL, 01h, INT and the newline; built from the pointer
  // alone it would end after 20 PR.
  std::string bytes;
  const char* message;
};

TEST_F(Kvnport, BadInputIsRefusedWithItsLineAndNothingIsWritten) {
  const BadInput cases[] = {
      {"binary", std::string("10 PRINT 1\n20 PR\0\x01INT\n", 22), "bad.cls:2: not a text listing"},
      {"tokenised", "\xff\x10\x12\x0a\x00\x91", "bad.cls:1: a tokenised save"},
      {"long", "10 PRINT 1\n20 REM " + std::string(260, 'X') + "\n", "bad.cls:2: longer than 255 characters"},
      {"duplicate", "10 PRINT 1\n20 PRINT 2\n20 PRINT 3\n", "bad.cls:3: line number 20 appears twice"},
      {"unordered", "10 PRINT 1\n30 PRINT 2\n20 PRINT 3\n", "bad.cls:3: line number 20 comes after 30"},
      {"unnumbered", "10 PRINT 1\nPRINT 2\n", "bad.cls:2: no line number"},
  };
  for (const auto& c : cases) {
    // An output file from earlier has to survive a refusal: opening bad.bas for writing before the
    // whole input is checked would truncate it and lose OLD.
    std::ofstream(dir_ + "/bad.bas") << "OLD";
    std::ofstream(dir_ + "/bad.cls", std::ios::binary) << c.bytes;
    // std::system returns a wait status, so WEXITSTATUS has to take the exit code out of it.
    int rc = std::system(("cd " + dir_ + " && " + bin_ + "/kvnport bad.cls -o bad.bas 2>bad.rep").c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 1) << c.name;
    EXPECT_NE(slurp(dir_ + "/bad.rep").find(c.message), std::string::npos) << c.name << ": " << slurp(dir_ + "/bad.rep");
    EXPECT_EQ(slurp(dir_ + "/bad.bas"), "OLD") << c.name;
    EXPECT_EQ(slurp(dir_ + "/bad.cls"), c.bytes) << c.name;
  }
}

// Status 2 is for arguments or files that cannot be used; a listing that is read and then refused
// gives 1.
TEST_F(Kvnport, UsageErrorsExitWithTwo) {
  std::ofstream(dir_ + "/U.CLS") << "10 PRINT 1\n";
  struct Case {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"--help", 0, "Ports a classic line-numbered BASIC listing"},
      {"", 2, "usage: kvnport"},
      {"U.CLS --dimmax 0", 2, "--dimmax needs a bound from 1 to 32766"},
      {"U.CLS --dimmax", 2, "--dimmax needs a bound"},
      {"U.CLS --frobnicate", 2, "unknown option --frobnicate"},
      {"MISSING.CLS", 2, "cannot read MISSING.CLS"},
      {"U.CLS -o NODIR/OUT.BAS", 2, "cannot write NODIR/OUT.BAS"},
      {"--where x U.CLS", 2, "--where needs a line number"},
  };
  for (const auto& c : cases) {
    // Both streams go to one file, so the text is found whichever of them it went to; 2>&1 has to
    // follow the redirection of stdout.
    int rc = std::system(("cd " + dir_ + " && " + bin_ + "/kvnport " + c.args + " >usage.out 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(rc), c.status) << c.args;
    EXPECT_NE(slurp(dir_ + "/usage.out").find(c.says), std::string::npos) << c.args << ": " << slurp(dir_ + "/usage.out");
  }
}

TEST_F(Kvnport, NeverWritesOverItsInput) {
  // Porting moves a one-line DEF FNA and rewrites it, so an overwritten input would show as
  // changed text.
  const std::string listing = "10 DEF FNA(X)=X*2\n20 PRINT FNA(2)\n";
  std::ofstream(dir_ + "/SELF.BAS") << listing;
  // The second spelling is a different string for the same file, so comparing the two names as
  // text would not catch it.
  for (const char* out : {"SELF.BAS", "./SELF.BAS"}) {
    int rc = std::system(("cd " + dir_ + " && " + bin_ + "/kvnport SELF.BAS -o " + out + " 2>self.rep").c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 2) << out;
    EXPECT_NE(slurp(dir_ + "/self.rep").find("is the input"), std::string::npos);
    EXPECT_EQ(slurp(dir_ + "/SELF.BAS"), listing);
  }
}

TEST_F(Kvnport, RefusesWhatItCannotPortSafely) {
  struct Case {
    const char* listing;
    const char* reason;
  } cases[] = {
      {"10 DEF FNA(X)=X\n20 DEF FNA(X)=2*X\n30 PRINT FNA(1)\n", "line 20: cannot port: FNA is defined twice"},
      {"10 IF Q THEN DEF FNA(X)=X\n20 PRINT FNA(1)\n", "line 10: cannot port: FNA is defined inside an IF"},
      {"10 DEF FNA(X)=FNA(X-1)\n20 PRINT FNA(1)\n", "cannot port: functions that call themselves"},
      {"10 A(1)=1: A(1,2)=2\n", "cannot port: array A is used with 2 and with 1 subscripts"},
      {"10 FOR I=1 TO 2: PRINT I\n20 NEXT\n30 NEXT\n", "line 30: cannot port: a NEXT without a variable"},
  };
  for (const auto& c : cases) {
    // port() removes refused.bas before it runs kvnport, so text left by the previous case cannot
    // be taken for output of this one.
    std::string out = port("refused", c.listing);
    EXPECT_EQ(WEXITSTATUS(status_), 1) << c.listing;
    EXPECT_EQ(out, "") << c.listing;
    EXPECT_NE(report_.find(c.reason), std::string::npos) << report_;
    EXPECT_NE(report_.find("nothing written"), std::string::npos) << report_;
  }
}

// Statements that are no valid BASIC at all are left to the compiler to
// report: kvnport neither stops on them nor rewrites them.
TEST_F(Kvnport, LeavesMalformedStatementsToTheCompiler) {
  for (const char* listing : {"10 FOR\n20 NEXT I\n", "10 FOR I\n20 NEXT I\n", "10 FOR I=1 TO\n20 NEXT I\n", "10 DEF\n20 DEF FN\n",
                              "10 DIM\n20 DIM A(\n", "10 IF\n20 IF X THEN\n", "10 PRINT TAB(\n20 NEXT\n30 NEXT\n"}) {
    EXPECT_EQ(port("malformed", listing), listing) << report_;
    EXPECT_EQ(WEXITSTATUS(status_), 0) << listing;
    // Only the status is checked here: with --classic-print, PRINT items may go through layout
    // helpers, so the text need not stay as it was.
    port("malformed", listing, "--classic-print");
    EXPECT_EQ(WEXITSTATUS(status_), 0) << listing << report_;
  }
  // Numbers beyond any range are a jump to a missing line and a bound, not a crash.
  EXPECT_NE(port("huge", "10 GOTO 99999999999999999999\n20 PRINT TAB(1E999)\n"), "");
  EXPECT_EQ(WEXITSTATUS(status_), 0) << report_;
}

TEST_F(Kvnport, ReportsEveryChangeOnItsLineAsSafeOrGuess) {
  // N is no constant, so A gets the bound 100; B is not a parameter of FNA, so the moved DEF has
  // to share it with the main program.
  port("report", "10 DIM A(N)\n20 DEF FNA(X)=X+B\n30 PRINT FNA(A(1))\n");
  // The whole report is compared, so an extra line or another order fails too. The moved DIM
  // already shows the bound that the line before it reports.
  EXPECT_EQ(report_,
            "line 10: DIM with a variable bound: A(N) gets the bound 100 (--dimmax) (guess)\n"
            "line 10: DIM first: \"DIM A(100)\" moved before the first line (safe)\n"
            "line 20: one-line DEF FN: parameter X of FNA renamed X_FNA (safe)\n"
            "line 20: one-line DEF FN: DEF FNA moved before the main program as DEF ... END DEF with SHARED B (safe)\n");
  // Not a change, but a meaning the listing may have had: said as a guess.
  EXPECT_EQ(port("short", "10 SCORE=5: SC=2\n20 PRINT SCORE;SC\n"), "10 SCORE=5: SC=2\n20 PRINT SCORE;SC\n");
  EXPECT_EQ(report_, "line 10: small traps: names SC and SCORE are one variable where only two characters count: kept apart (guess)\n");
  port("tab0", "10 PRINT TAB(0);\"X\"\n");
  EXPECT_EQ(report_, "line 10: small traps: TAB(0) stops the program with error 20 unless --classic-print is given (guess)\n");
  port("quiet", "10 PRINT 1\n");
  EXPECT_EQ(report_, "kvnport: no changes needed\n");
}

// A run-time error names a line of the ported program; --where names the
// classic line it came from.
TEST_F(Kvnport, WhereLeadsBackToTheClassicLine) {
  std::string out = port("where", "10 DIM A(3)\n20 DEF FNA(X)=X/0\n30 FOR I=1 TO 2\n40 PRINT FNA(I)\n50 NEXT I\n", "--classic-print");
  ASSERT_FALSE(out.empty()) << report_;
  auto where = [&](int line) {
    std::system(("cd " + dir_ + " && " + bin_ + "/kvnport --where " + std::to_string(line) + " where.bas >where.out 2>&1").c_str());
    return slurp(dir_ + "/where.out");
  };
  // Line 1 is the moved DIM, 2 a helper; the DEF body follows the helpers.
  EXPECT_EQ(where(1), "where.bas:1: classic line 10\n");
  EXPECT_EQ(where(2), "where.bas:2: added by kvnport\n");
  int def = 1;
  for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos && out.compare(at + 1, 7, "DEF FNA") != 0; ++at) ++def;
  EXPECT_EQ(where(def + 2), "where.bas:" + std::to_string(def + 2) + ": classic line 20\n");
  // The ported text ends with a newline, so this count is also the number of its last line, and
  // total + 1 is the first number out of range.
  int total = static_cast<int>(std::count(out.begin(), out.end(), '\n'));
  EXPECT_EQ(where(total), "where.bas:" + std::to_string(total) + ": classic line 50\n");
  EXPECT_EQ(where(total + 1), "kvnport: where.bas has no line " + std::to_string(total + 1) + "\n");
}

}  // namespace
