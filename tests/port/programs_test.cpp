// Whole classic-style programs, written in the manner of the type-in
// listings of the late 1970s: each is ported, compiled and played through
// a scripted session, and its screen checked.
#include "tests/port/port_fixture.h"

namespace {

class ClassicPrograms : public PortRunTest {};

// FNR(100) is INT(RND(1)*100)+1, a number from 1 to 100. The listing never seeds RND, so the
// scripted guesses rely on each run drawing the same number, 45.
const char* const kGuess =
      "10 REM GUESSING GAME\n"
      "20 PRINT TAB(10);\"GUESS MY NUMBER\"\n"
      "30 DEF FNR(X)=INT(RND(1)*X)+1\n"
      "40 N=FNR(100): T=0\n"
      "50 PRINT \"I AM THINKING OF A NUMBER FROM 1 TO 100\"\n"
      "60 INPUT \"YOUR GUESS\";G\n"
      "70 T=T+1\n"
      "80 IF G=N THEN 120\n"
      "90 IF G<N THEN PRINT \"TOO LOW\": GOTO 60\n"
      "100 PRINT \"TOO HIGH\": GO TO 60\n"
      "120 PRINT \"YOU GOT IT IN\";T;\"TRIES\"\n"
      "130 END\n";

// B() holds 0 for an empty square, 1 for the player and 2 for the program, while plain B counts
// the moves. The program answers in the lowest empty square, and nobody wins: play ends when B
// reaches 9. Row R and column C map to square R*3+C, so R=1, C=2 is square 5.
const char* const kBoard =
      "10 REM TIC TAC TOE AGAINST A SIMPLE PLAYER\n"
      "20 FOR I=1 TO 9: B(I)=0: NEXT I\n"
      "30 B=0\n"
      "40 PRINT \"YOUR MOVE (1-9)\";\n"
      "50 INPUT M\n"
      "60 IF M<1 THEN 40\n"
      "70 IF B(M)<>0 THEN PRINT \"TAKEN\": GOTO 40\n"
      "80 B(M)=1: B=B+1\n"
      "90 FOR I=1 TO 9\n"
      "100 IF B(I)=0 THEN 130\n"
      "110 NEXT I\n"
      "120 PRINT \"BOARD FULL\": GOTO 200\n"
      "130 B(I)=2: B=B+1\n"
      "140 GOSUB 300\n"
      "150 IF B<9 THEN 40\n"
      "160 GOTO 120\n"
      "200 END\n"
      "300 FOR R=0 TO 2\n"
      "310 FOR C=1TO3\n"
      "320 X=B(R*3+C)\n"
      "330 IF X=0 THEN PRINT \" .\";\n"
      "340 IF X=1 THEN PRINT \" X\";\n"
      "350 IF X=2 THEN PRINT \" O\";\n"
      "360 NEXT C\n"
      "370 PRINT\n"
      "380 NEXT R\n"
      "390 RETURN\n";

const char* const kTable =
      "10 PRINT \"N\",\"SQUARE\",\"ROOT\"\n"
      "20 DEF FNS(X)=X*X\n"
      "30 FOR N=1 TO 5\n"
      "40 PRINT N,FNS(N),SQR(N)\n"
      "50 T=T+FNS(N)\n"
      "60 NEXT N\n"
      "70 PRINT \"TOTAL\";T\n";

TEST_F(ClassicPrograms, GuessingGame) {
  ASSERT_NE(port("guess", kGuess), "") << report_;
  EXPECT_EQ(compile_and_run("guess", "50{Enter}25{Enter}37{Enter}43{Enter}45{Enter}"),
            "         GUESS MY NUMBER\n"
            "I AM THINKING OF A NUMBER FROM 1 TO 100\n"
            "YOUR GUESS?50\nTOO HIGH\nYOUR GUESS?25\nTOO LOW\nYOUR GUESS?37\nTOO LOW\nYOUR GUESS?43\nTOO LOW\nYOUR GUESS?45\n"
            "YOU GOT IT IN5TRIES");
}

TEST_F(ClassicPrograms, BoardGame) {
  ASSERT_NE(port("board", kBoard), "") << report_;
  EXPECT_NE(report_.find("line 20: same name: array B()"), std::string::npos) << report_;
  EXPECT_EQ(compile_and_run("board", "5{Enter}5{Enter}0{Enter}9{Enter}2{Enter}3{Enter}4{Enter}6{Enter}8{Enter}"),
            " O . .\n . X .\n . . .\n"
            "YOUR MOVE (1-9)?5\nTAKEN\nYOUR MOVE (1-9)?0\nYOUR MOVE (1-9)?9\n O O .\n . X .\n . . X\n"
            "YOUR MOVE (1-9)?2\nTAKEN\nYOUR MOVE (1-9)?3\n O O X\n O X .\n . . X\n"
            "YOUR MOVE (1-9)?4\nTAKEN\nYOUR MOVE (1-9)?6\n O O X\n O X X\n O . X\n"
            "YOUR MOVE (1-9)?8\nBOARD FULL");
}

// The same table in our layout and, with --classic-print, in the classic one.
TEST_F(ClassicPrograms, TablePrinter) {
  ASSERT_NE(port("table", kTable), "") << report_;
  // Commas move to columns 8 apart and numbers print without a leading blank; the classic layout
  // below has columns of 14, a blank before each number and seven digits.
  EXPECT_EQ(compile_and_run("table"),
            "N       SQUARE  ROOT\n1       1       1\n2       4       1.4142135623731\n3       9       1.7320508075689\n"
            "4       16      2\n5       25      2.2360679774998\nTOTAL55");
  ASSERT_NE(port("tablec", kTable, "--classic-print"), "") << report_;
  EXPECT_NE(report_.find("line 40: classic print: PRINT items go through the classic layout helpers"), std::string::npos) << report_;
  EXPECT_EQ(compile_and_run("tablec"),
            "N             SQUARE        ROOT\n"
            " 1             1             1\n"
            " 2             4             1.414214\n"
            " 3             9             1.732051\n"
            " 4             16            2\n"
            " 5             25            2.236068\n"
            "TOTAL 55");
}

// The helpers of --classic-print lean on the cursor column and SPACE$:
// the ported programs must look the same under real DOS.
TEST_F(ClassicPrograms, RunTheSameUnderDosbox) {
  KVN_REQUIRE_DOSBOX();
  ASSERT_NE(port("tablec", kTable, "--classic-print"), "") << report_;
  ASSERT_NE(port("guess", kGuess, "--classic-print"), "") << report_;
  for (const auto& [name, keys] : {std::pair<std::string, std::string>{"tablec", ""}, {"guess", "50{Enter}25{Enter}45{Enter}"}}) {
    // Compiling comes first because screens_on_both only runs the finished .exe. rfind with
    // position 0 gives 0 just when the text starts with the failure message.
    ASSERT_NE(compile_and_run(name, keys).rfind("compile failed", 0), 0u) << errors(name);
    // These are whole screens, banner included, since compile_and_run's trimming is not applied to
    // them.
    auto [kvn, dosbox] = screens_on_both(name, keys);
    EXPECT_EQ(kvn, dosbox) << name;
  }
}

}  // namespace
