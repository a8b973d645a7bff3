// Real arithmetic, conversions to integers, the numeric functions with
// their domain errors, RND, and the byte conversions in both real forms.
#include "tests/runtime/numbers_fixture.h"

namespace kvn::test {
namespace {

// Rows share one BASIC program in batches of twenty, so variables carry over from row to row; each
// row therefore assigns what it reads. A failing row ends in PRINT "." because the handler writes
// "error n " without a line end: RESUME NEXT goes on at that PRINT, which closes the row. Without
// it the next row's text would land on the same line and shift the rest.
TEST(NumbersFunctions, ConversionsAndArithmetic) {
  // The range check applies to the rounded value: 32767.5 goes to the even 32768 and fails, while
  // -32768.5 goes to the even -32768 and still fits. Comparisons give -1 for true and 0 for false,
  // printed without blanks, so "-100" reads as -1, 0, 0.
  check_line_cases({
      // To the nearest integer, halves to even; error 34 outside the range.
      {"X# = 2.5: I% = X#: PRINT STR$(I%)", "2"},
      {"X# = 3.5: I% = X#: PRINT STR$(I%)", "4"},
      {"X# = -2.5: I% = X#: PRINT STR$(I%)", "-2"},
      {"X# = 32767.4: I% = X#: PRINT STR$(I%)", "32767"},
      {"X# = 32767.5: I% = X#: PRINT \".\"", "error 34 ."},
      {"X# = -32768.4: I% = X#: PRINT STR$(I%)", "-32768"},
      {"X# = -32768.5: I% = X#: PRINT STR$(I%)", "-32768"},
      {"X# = -32768.6: I% = X#: PRINT \".\"", "error 34 ."},
      {"X# = 1E300: I% = X#: PRINT \".\"", "error 34 ."},
      {"I% = -7: X# = I%: PRINT STR$(X# / 2)", "-3.5"},
      {"X# = 1.5: Y# = 2.25: PRINT STR$(X# * Y#); \" \"; STR$(X# + Y#); \" \"; STR$(X# - Y#)", "3.375 3.75 -0.75"},
      {"X# = 1: Y# = 0: V# = X# / Y#: PRINT \".\"", "error 25 ."},
      {"X# = 1: Y# = 0: Y# = -Y#: V# = X# / Y#: PRINT \".\"", "error 25 ."},
      {"X# = 2: PRINT STR$(X# ^ 10); \" \"; STR$(X# ^ -1); \" \"; STR$(X# ^ 0.5)", "1024 0.5 1.4142135623731"},
      {"X# = -2: PRINT STR$(X# ^ 3); \" \"; STR$(X# ^ 2)", "-8 4"},
      {"X# = -2: V# = X# ^ 0.5: PRINT \".\"", "error 20 ."},
      {"X# = 0: PRINT STR$(X# ^ 2); \" \"; STR$(X# ^ 0)", "0 1"},
      {"X# = 0: V# = X# ^ -1: PRINT \".\"", "error 20 ."},
      {"X# = 10: V# = X# ^ 1E10: PRINT \".\"", "error 20 ."},
      // Comparisons by value; a negative zero equals zero.
      {"X# = -0.5: Y# = -1: PRINT STR$(X# > Y#); STR$(X# < Y#); STR$(X# = Y#)", "-100"},
      {"X# = 1E-300: Y# = -1E300: PRINT STR$(X# > Y#); STR$(Y# < X#)", "-1-1"},
      {"Z# = 0: N# = -Z#: PRINT STR$(N# = Z#); STR$(N# < Z#)", "-10"},
  });
}

TEST(NumbersFunctions, Functions) {
  // SGN results run together too: "-1011" is -1, 0, 1, 1. INT(-1E-10) must give -1, where cutting
  // off the fraction would give 0. EXP treats its two ends differently: 23000 raises error 20, but
  // -23000 quietly gives 0. SIN and COS refuse arguments from 2^27 = 134217728 on, in either sign.
  check_line_cases({
      {"PRINT STR$(ABS(-2.5#)); \" \"; STR$(ABS(3))", "2.5 3"},
      {"PRINT STR$(SGN(-2.5#)); STR$(SGN(0)); STR$(SGN(3)); STR$(SGN(1E-300))", "-1011"},
      {"Z# = 0: Z# = -Z#: PRINT STR$(SGN(Z#))", "0"},
      // INT is the floor, also just below a whole number.
      {"PRINT STR$(INT(-2.5#)); \" \"; STR$(INT(2.5#)); \" \"; STR$(INT(-3)); \" \"; STR$(INT(0.5#))", "-3 2 -3 0"},
      {"PRINT STR$(INT(-3.000001#)); \" \"; STR$(INT(-1E-10)); \" \"; STR$(INT(1E300))", "-4 -1 1E300"},
      {"PRINT STR$(SQR(2)); \" \"; STR$(SQR(16)); \" \"; STR$(SQR(0))", "1.4142135623731 4 0"},
      {"V# = SQR(-1): PRINT \".\"", "error 20 ."},
      {"PRINT STR$(LOG(10)); \" \"; STR$(LOG(1.1#)); \" \"; STR$(LOG(1)); \" \"; STR$(LOG(1E-300))",
       "2.302585092994 0.095310179804325 0 -690.77552789821"},
      {"V# = LOG(0): PRINT \".\"", "error 20 ."},
      {"V# = LOG(-1): PRINT \".\"", "error 20 ."},
      {"PRINT STR$(EXP(1)); \" \"; STR$(EXP(-1)); \" \"; STR$(EXP(0)); \" \"; STR$(EXP(700))",
       "2.718281828459 0.36787944117144 1 1.014232054735E304"},
      {"V# = EXP(23000): PRINT \".\"", "error 20 ."},
      {"PRINT STR$(EXP(-23000)); \" \"; STR$(EXP(-745.2#)); \" \"; STR$(0.5# ^ 1E10)", "0 0 0"},
      {"PRINT STR$(SIN(1)); \" \"; STR$(COS(1)); \" \"; STR$(TAN(1))", "0.8414709848079 0.54030230586814 1.5574077246549"},
      {"PRINT STR$(SIN(0)); \" \"; STR$(COS(0)); \" \"; STR$(TAN(-2))", "0 1 2.1850398632615"},
      {"V# = SIN(134217728#): PRINT \".\"", "error 20 ."},
      {"V# = COS(-134217728#): PRINT \".\"", "error 20 ."},
      {"PRINT STR$(ATN(1) * 4); \" \"; STR$(ATN(-5)); \" \"; STR$(ATN(0.5#)); \" \"; STR$(ATN(0))",
       "3.1415926535898 -1.373400766945 0.46364760900081 0"},
  });
}

// Reals in procedures: locals and parameters of both widths, and a
// function whose real arguments travel on the machine stack.
TEST(NumbersFunctions, RealsInProcedures) {
  // The digits show which width each value passed through. In the first row N! is 1 and M! keeps 1
  // / 3 as a single, so STR$ gives 0.33333334326744 instead of 0.33333333333333. In the second, A#
  // stays 0.1 as a double while B! shows the single nearest to 0.1.
  check_line_cases(
      {
          {"T 1.25, 1", "2.5 0.33333334326744 1.25 1"},
          {"A# = 0.1: B! = 0.1: T A#, B!", "0.2 0.033333335071802 0.1 0.10000000149012"},
          {"PRINT STR$(FNSQ#(1.5#)); \" \"; STR$(FNSQ#(-1E10))", "2.25 1E20"},
      },
      "SUB T(X#, N!)\n"
      "  LOCAL L#, M!\n"
      "  L# = X# * 2: M! = N! / 3\n"
      "  PRINT STR$(L#); \" \"; STR$(M!); \" \"; STR$(X#); \" \"; STR$(N!)\n"
      "END SUB\n"
      "DEF FNSQ#(X#)\n"
      "FNSQ# = X# * X#\n"
      "END DEF\n");
}

// A real beyond the single range cannot be stored in a single, static or
// local.
TEST(NumbersFunctions, SingleOverflow) {
  // 1E39 fits a double but lies above the largest single, about 3.4E38. The first program stores
  // it in a main program variable, the second in a local of a SUB.
  for (const char* source : {"D# = 1E39\nPRINT \"a\"\nS! = D#\nPRINT \"b\"\n",
                             "SUB T(X#)\n  LOCAL M!\n  M! = X#\nEND SUB\nPRINT \"a\"\nT 1E39\nPRINT \"b\"\n"}) {
    // The default options and the lack of an ON ERROR line let the error end the program instead
    // of reaching a handler. The last argument keeps this run to the virtual PC.
    std::string screen = run_numbers_program(source, {}, "", false);
    // Seeing "a" first proves that the program started and that the error came from the later
    // store.
    EXPECT_EQ(screen.substr(0, 2), "a\n") << source;
    EXPECT_NE(screen.find("Floating point error."), std::string::npos) << screen;
    // This search works because the error text holds no small "b"; a different marker must also be
    // absent from the message.
    EXPECT_EQ(screen.find("b"), std::string::npos) << screen;
  }
}

// The seed is 005E000Dh at load, n x 65537 after RANDOMIZE n; RND(0)
// repeats the last value.
TEST(NumbersFunctions, Rnd) {
  // The first row reads the seed set at load, so it must stay ahead of every RANDOMIZE row.
  // RANDOMIZE 7 gives 7 x 65537 = 00070007h. In the second row RND(0) repeats 0.41376057983454,
  // while RND(-1) gives a new value.
  check_line_cases({
      {"PRINT STR$(RND(1))", "0.44204372600911"},
      {"RANDOMIZE 0: PRINT STR$(RND(1)); \" \"; STR$(RND(0)); \" \"; STR$(RND(1)); \" \"; STR$(RND(-1))",
       "0.41376057983454 0.41376057983454 0.47228476742245 0.39729823808502"},
      {"RANDOMIZE 7: PRINT STR$(RND(1))", "0.52995160098229"},
  });
}

// Byte strings as hex, for the MKx$ results.
constexpr const char* kHexSub =
    "SUB HX(S$)\n"
    "  LOCAL I\n"
    "  FOR I = 1 TO LEN(S$): PRINT RIGHT$(HEX$(ASC(MID$(S$, I, 1))), 2); : NEXT\n"
    "  PRINT\n"
    "END SUB\n";

TEST(NumbersFunctions, BytesIeee) {
  // HX prints bytes in string order, low byte first: -5 is FFFBh and shows as FBFF. MKL$ rounds
  // halves to even, so 2.5 gives 2 and 3.5 gives 4. The CVI, CVL and CVD error rows each pass a
  // string one byte shorter than the number needs.
  check_line_cases(
      {
          {"HX MKI$(-5)", "FBFF"},
          {"HX MKL$(2.5#) + MKL$(3.5#)", "0200000004000000"},
          {"PRINT STR$(CVI(MKI$(-5))); \" \"; STR$(CVL(MKL$(-123456))); \" \"; STR$(CVD(MKD$(1# / 7)))",
           "-5 -123456 0.14285714285714"},
          {"HX MKL$(-1)", "FFFFFFFF"},
          {"HX MKL$(3E9): PRINT \".\"", "error 34 ."},
          {"HX MKD$(1)", "000000000000F03F"},
          {"V# = CVI(\"A\"): PRINT \".\"", "error 20 ."},
          {"V# = CVL(\"ABC\"): PRINT \".\"", "error 20 ."},
          {"V# = CVD(\"ABCDEFG\"): PRINT \".\"", "error 20 ."},
      },
      kHexSub);
}

TEST(NumbersFunctions, BytesLegacy) {
  // The exponent byte comes last and the sign is the top bit of the byte before it: 1 has exponent
  // 81h, and -0.5 has 80h with the sign byte 80h. Values too large or too small for the form
  // become zero bytes without an error. The rounding rows print through MKD$ since STR$ has too
  // few digits to show the last bit: low byte 4 is half a unit and drops to 0, 12 is one and a
  // half and goes to 2, 5 goes to 1, and all ones carry up to 2.0.
  check_line_cases(
      {
          {"HX MKSM$(1)", "00000081"},
          {"HX MKSM$(-0.5#)", "00008080"},
          {"HX MKSM$(1E39)", "00000000"},
          {"HX MKSM$(1E-39)", "00000000"},
          {"HX MKDM$(1)", "0000000000000081"},
          {"HX MKDM$(-0.5#)", "0000000000008080"},
          {"HX MKDM$(1E-300)", "0000000000000000"},
          {"HX MKDM$(1E300)", "0000000000000000"},
          {"PRINT STR$(CVSM(MKSM$(1.5#))); \" \"; STR$(CVSM(MKSM$(-1E-30)))", "1.5 -1.0000000031711E-30"},
          {"PRINT STR$(CVDM(MKDM$(1# / 7))); \" \"; STR$(CVDM(MKDM$(-123.25#)))", "0.14285714285714 -123.25"},
          // Exponent bytes at and below the limits give 0.
          {"PRINT STR$(CVSM(CHR$(1) + CHR$(0) + CHR$(0) + CHR$(2))); STR$(CVDM(STRING$(8, 0)))", "00"},
          // Three bits fall away: to nearest, halves to even.
          {"HX MKD$(CVDM(CHR$(4) + STRING$(6, 0) + CHR$(129)))", "000000000000F03F"},
          {"HX MKD$(CVDM(CHR$(12) + STRING$(6, 0) + CHR$(129)))", "020000000000F03F"},
          {"HX MKD$(CVDM(CHR$(5) + STRING$(6, 0) + CHR$(129)))", "010000000000F03F"},
          {"HX MKD$(CVDM(STRING$(6, 255) + CHR$(127) + CHR$(129)))", "0000000000000040"},
          {"V# = CVSM(\"ABC\"): PRINT \".\"", "error 20 ."},
          {"V# = CVDM(\"ABC\"): PRINT \".\"", "error 20 ."},
      },
      kHexSub);
}

}  // namespace
}  // namespace kvn::test
