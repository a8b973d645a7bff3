// Constants the compiler works out give what the same values give when the
// program computes them: a real made an integer is rounded (halves to
// even) and one out of range is error 34 when the statement runs, and an
// operation that fails at run time fails there with constants too.
#include "tests/runtime/numbers_fixture.h"

namespace kvn::test {
namespace {

TEST(NumbersConstants, FoldedAsTheRunTimeComputes) {
  check_line_cases(
      {
          // Each line sets the constant form beside the computed one; after
          // an error the line goes on with its next statement.
          {"X = 2.5: Y = -2.7: PRINT CINT(2.5); \" \"; CINT(X); \" \"; CINT(3.5); \" \"; CINT(-2.7); \" \"; "
           "CINT(Y); \" \"; CINT(-32768.5)",
           "2 2 4 -3 -3 -32768"},
          {"I% = 2.9: J% = -2.5: K% = 32767.4: PRINT I%; \" \"; J%; \" \"; K%", "3 -2 32767"},
          {"PRINT CINT(40000.5): PRINT \"next\"", "error 34 next"},
          {"PRINT CINT(32767.5): PRINT \"next\"", "error 34 next"},
          {"L% = 40000: PRINT L%", "error 34 0"},
          {"M% = -(-32768): PRINT M%", "error 34 0"},
          {"FOR N% = 1 TO 40000: NEXT: PRINT N%", "error 34 2"},
          {"FOR N% = 1 TO 2.5: PRINT N%;: NEXT: PRINT", "12"},
          {"S 2.5: S 3.5: S 40000: PRINT \"next\"", "2 4 error 34 next"},
          {"PRINT CHR$(65.5); LEFT$(\"ABC\", 1.5); NOT 3.5", "BAB-5"},
          // Integer operators on constants.
          {"I% = -16: PRINT -16 SHR 2; \" \"; I% SHR 2; \" \"; &H8000 SHR 15", "16380 16380 1"},
          {"X = 7.5: PRINT 7.5 \\ 2; \" \"; X \\ 2; \" \"; 7.5 MOD 2; \" \"; -32768 \\ 1; \" \"; 32767 + 1; \" \"; 200 * 200",
           "4 4 0 -32768 -32768 -25536"},
          {"PRINT -32768 \\ -1: PRINT \"next\"", "error 25 next"},
          {"PRINT -32768 MOD -1: PRINT \"next\"", "error 25 next"},
      },
      "SUB S(P%)\nPRINT P%; \" \";\nEND SUB\n");
}

// A real overflow ends the program where the operation stands, constant or
// not, instead of leaving an infinity in the variable.
TEST(NumbersConstants, RealOverflowOfConstants) {
  std::string screen = run_numbers_program("PRINT \"a\"\nX# = 1E308 * 10\nPRINT \"b\"\n");
  EXPECT_EQ(screen.substr(0, 24), "a\n Floating point error.") << screen;
  EXPECT_EQ(screen.find("b"), std::string::npos) << screen;
}

}  // namespace
}  // namespace kvn::test
