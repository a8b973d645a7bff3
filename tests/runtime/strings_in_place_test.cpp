// A variable's string pushed on the string stack keeps its characters in
// the variable's block until something needs them there: stores back into
// the same variable, concatenation behind it, LEFT$, RIGHT$ and MID$ of it,
// and everything that changes the variable meanwhile must still see the
// value the push had.
#include <gtest/gtest.h>

#include "tests/runtime/basic_fixture.h"

namespace kvn::test {
namespace {

TEST(StringsInPlace, ValuesSurviveEveryUse) {
  const BasicCase cases[] = {
      // Appending one character at a time outgrows the block every 16
      // characters, so the in-place append and the move to a new block
      // alternate.
      {"a variable grown by its own concatenation", R"(A$ = STRING$(70, "a")
FOR I% = 1 TO 300
A$ = A$ + CHR$(65 + I% MOD 26)
NEXT
PRINT LEN(A$)
PRINT LEFT$(A$, 72); RIGHT$(A$, 3)
)",
       "370\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaBCMNO\n"},
      // The store pops the entry before it reads it: the characters still
      // in the block must come from there, not from what an earlier string
      // left on the stack where the entry lies.
      {"stores of a waiting value over other characters on the stack", R"(A$ = STRING$(70, "a")
X$ = STRING$(200, "z")
FOR I% = 1 TO 40
A$ = A$ + CHR$(65 + I% MOD 26)
NEXT
PRINT A$
S$ = STRING$(60, ".") + "abcdefghijklmnopqrstuvwxyz": T$ = MID$(S$, 61)
U$ = S$
PRINT U$
)",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaBCDEFGHIJK\n"
       "LMNOPQRSTUVWXYZABCDEFGHIJKLMNO\n"
       "............................................................abcdefghijklmnopqrst\n"
       "uvwxyz\n"},
      {"a copy keeps the value the variable had", R"(A$ = STRING$(80, "x"): B$ = A$: A$ = A$ + "y": C$ = A$ + B$
PRINT LEN(B$); LEN(C$); RIGHT$(C$, 2); MID$(C$, 80, 3)
)",
       "80161xxxyx\n"},
      // B$ is short and copied at once: the functions see A$'s characters
      // still in its block and B$'s behind them on the stack.
      {"LEFT$, RIGHT$ and MID$ across the end of the variable's part",
       R"(A$ = STRING$(50, "-") + "abcdefghijklmnopqrst": B$ = "XYZ"
PRINT RIGHT$(A$ + B$, 2)
PRINT RIGHT$(A$ + B$, 5)
PRINT MID$(A$ + B$, 68, 4)
PRINT MID$(A$ + B$, 52, 3)
PRINT MID$(A$ + B$, 72)
PRINT LEFT$(A$ + B$, 71)
PRINT RIGHT$(LEFT$(A$, 55) + B$, 9)
A$ = LEFT$(A$, 68) + A$
PRINT LEN(A$); MID$(A$, 66, 6); RIGHT$(A$, 3)
A$ = A$
PRINT LEN(A$)
)",
       "YZ\nstXYZ\nrstX\nbcd\nYZ\n--------------------------------------------------abcdefghijklmnopqrstX\n"
       "-abcdeXYZ\n138pqr---rst\n138\n"},
      // RIGHT$ and MID$ of a waiting value keep it waiting further into
      // the block: concatenated behind another string, cut again, stored,
      // compared, flushed by the next push and searched from there.
      {"a waiting value cut by RIGHT$ and MID$", R"(A$ = "": FOR I% = 0 TO 99: A$ = A$ + CHR$(48 + I% MOD 43): NEXT: B$ = "xyz": C$ = "<"
D$ = C$ + RIGHT$(A$ + B$, 70)
PRINT LEN(D$); " "; LEFT$(D$, 4); " "; RIGHT$(D$, 5)
D$ = C$ + MID$(MID$(A$, 3), 5, 66)
PRINT LEN(D$); " "; LEFT$(D$, 4); " "; RIGHT$(D$, 4)
E$ = MID$(A$, 3, 66)
PRINT LEN(E$); " "; LEFT$(E$, 3); " "; RIGHT$(E$, 3)
IF MID$(A$, 2) = RIGHT$(A$, 99) THEN PRINT "eq";
IF MID$(A$, 2, 70) < MID$(A$, 3, 70) THEN PRINT "lt";
IF MID$(A$, 3, 70) > MID$(A$, 2, 70) THEN PRINT "gt"
PRINT INSTR(MID$(A$, 10), "ABC"); " "; INSTR(RIGHT$(A$, 90), "012")
A$ = MID$(A$, 5): PRINT LEN(A$); " "; LEFT$(A$, 3); " "; RIGHT$(A$, 3)
A$ = A$ + A$: PRINT LEN(A$); " "; MID$(A$, 95, 4)
)",
       "71 <QRS <=xyz\n67 <678 IJKL\n66 234 FGH\neqltgt\n9 34\n96 456 ;<=\n192 <=45\n"},
      // Each round leaves some 10 KB of garbage: the heap is compacted
      // many times, also while a store takes a waiting value (cut by MID$
      // or RIGHT$, or its own grown by one) from a block compaction moves.
      {"waiting values stored across compactions", R"(A$ = STRING$(3000, "a") + "tail": B$ = ""
FOR R% = 1 TO 600
A$ = A$ + CHR$(65 + R% MOD 26)
B$ = MID$(A$, 3)
C$ = RIGHT$(A$, LEN(A$) - 5)
IF R% MOD 100 = 0 THEN PRINT LEN(A$); " "; LEN(B$); " "; LEN(C$); " "; RIGHT$(B$, 3); LEFT$(C$, 2)
NEXT
PRINT MID$(B$, 2996, 12); " "; RIGHT$(C$, 5); " "; LEFT$(C$, 3)
)",
       "3104 3102 3099 UVWaa\n3204 3202 3199 QRSaa\n3304 3302 3299 MNOaa\n3404 3402 3399 IJKaa\n3504 3502 3499 EFGaa\n3604 3602 3599 ABCaa\naaatailBCDEF YZABC aaa\n"},
      {"INSTR in the variable's block and on the stack", R"(A$ = STRING$(50, ".") + "the quick brown fox jumps": B$ = "fox": C$ = "xx"
PRINT INSTR(A$, B$)
PRINT INSTR(3, A$, "u")
PRINT INSTR(A$ + C$, "xx")
PRINT INSTR(B$ + A$, A$)
PRINT INSTR(A$, "cat"); INSTR(80, A$, B$)
)",
       "67\n56\n76\n4\n00\n"},
      // Candidates whose first and last characters match but whose middle
      // differs, in the odd byte or in a word; matches at the last place
      // one fits; S$ is searched in its block, T$ on the stack.
      {"INSTR candidates", R"(S$ = STRING$(60, ".") + "abe axe abXZcd aQXYcd abXYcd xyz": T$ = MID$(S$, 61)
FOR K% = 1 TO 2
IF K% = 1 THEN U$ = S$ ELSE U$ = T$
N% = LEN(U$)
PRINT INSTR(U$, "axe"); " "; INSTR(U$, "abXYcd"); " "; INSTR(U$, "x"); " "; INSTR(U$, "xyz"); " ";
PRINT INSTR(U$, "xyzw"); " "; INSTR(U$, "ab"); " "; INSTR(U$, "Xcd"); " "; INSTR(U$, "QXY"); " ";
PRINT INSTR(N% - 2, U$, "xyz"); " "; INSTR(N% - 1, U$, "xyz"); " "; INSTR(U$, U$); " ";
PRINT INSTR(U$, U$ + "z"); " "; INSTR(U$, "ce")
NEXT
)",
       "65 83 66 90 0 61 0 77 90 0 1 0 0\n5 23 6 30 0 1 0 17 30 0 1 0 0\n"},
      // Patterns that start with a letter or digit and end in another
      // character are looked for by their last one: a last character
      // before the first place a match can end, first or middle
      // characters that differ, matches at the first and last places.
      {"INSTR by the pattern's last character", R"(V$ = "ab, ab; xb, abc, aXc, abc. a, 1#": W$ = STRING$(60, "-") + V$
FOR K% = 1 TO 2
IF K% = 1 THEN U$ = W$ ELSE U$ = V$
N% = LEN(U$)
PRINT INSTR(U$, "ab,"); " "; INSTR(U$, "b,"); " "; INSTR(U$, "xb,"); " "; INSTR(U$, "abc,"); " ";
PRINT INSTR(U$, "aXc,"); " "; INSTR(U$, "abc."); " "; INSTR(U$, "a,"); " "; INSTR(U$, "1#"); " ";
PRINT INSTR(U$, "z,"); " "; INSTR(U$, ", ab;"); " "; INSTR(U$, "ab;"); " "; INSTR(2, U$, "ab,"); " ";
PRINT INSTR(N% - 1, U$, "1#"); " "; INSTR(N%, U$, "1#")
NEXT
)",
       "61 62 69 73 78 83 88 91 0 63 65 61 91 0\n1 2 9 13 18 23 28 31 0 3 5 0 31 0\n"},
      {"comparisons with the variable's string on top", R"(A$ = STRING$(70, "m"): B$ = A$ + "n": C$ = A$
IF B$ > A$ THEN PRINT "gt";
IF A$ = C$ THEN PRINT "eq";
IF C$ < A$ THEN PRINT "lt";
IF LEFT$(B$, 70) = A$ THEN PRINT "left";
IF A$ < B$ THEN PRINT "lt2"
)",
       "gteqleftlt2\n"},
      {"a function changes the variable while its value waits", R"(DEF FNG$(N%)
SHARED A$
A$ = CHR$(65 + N%)
FNG$ = A$
END DEF
A$ = STRING$(70, "q")
B$ = A$ + FNG$(1)
PRINT B$; " "; A$
)",
       "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqB B\n"},
      {"errors handled while the value waits", R"(ON ERROR GOTO H
A$ = STRING$(70, "e"): Z = 0
FOR I% = 1 TO 30
X$ = A$ + STR$(1 / Z)
NEXT
PRINT LEN(A$); LEN(X$); A$
END
H: RESUME NEXT
)",
       "700eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\n"},
  };
  CompileOptions options;
  options.on_error = 1;
  options.resume_next = 1;
  for (const BasicCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_basic_run(c.source, options, c.screen);
  }
}

// A push that would run the string stack into the machine stack ends the
// program with error 3, whether the value waits in its block or is copied
// (S$, 20 characters, no longer fits where the longer pieces of B$ did,
// by one byte).
TEST(StringsInPlace, StringStackOverflowIsFatal) {
  expect_basic_run(R"(A$ = STRING$(20000, "x")
B$ = A$ + A$
PRINT LEN(B$)
C$ = B$ + A$ + A$
PRINT LEN(C$)
)",
                   {}, "32767\nRun-time error #3 at address 0000:00C6\n", 3);
  expect_basic_run(R"(S$ = STRING$(20, "s"): B$ = STRING$(30000, "b") + STRING$(30000, "c") + STRING$(5235, "d")
PRINT "stored"
C$ = B$ + S$
PRINT LEN(C$)
)",
                   {}, "stored\nRun-time error #3 at address 0000:0108\n", 3);
}

}  // namespace
}  // namespace kvn::test
