// The general number format through STR$, and HEX$, OCT$ and BIN$.
#include "tests/runtime/numbers_fixture.h"

namespace kvn::test {
namespace {

TEST(NumbersFormat, GeneralFormat) {
  check_line_cases({
      {"PRINT STR$(0)", "0"},
      {"PRINT STR$(0.5#)", "0.5"},
      {"PRINT STR$(-0.5#)", "-0.5"},
      {"PRINT STR$(100)", "100"},
      {"PRINT STR$(65536#)", "65536"},
      {"PRINT STR$(1# / 3)", "0.33333333333333"},
      {"PRINT STR$(2# / 3)", "0.66666666666667"},
      {"PRINT STR$(-2# / 3)", "-0.66666666666667"},
      {"PRINT STR$(22# / 7)", "3.1428571428571"},
      {"PRINT STR$(123.456#)", "123.456"},
      {"PRINT STR$(0.1#)", "0.1"},
      {"PRINT STR$(0.000123#)", "0.000123"},
      // The last fixed and the first scientific at both ends.
      {"PRINT STR$(9999999999999#)", "9999999999999"},
      {"PRINT STR$(1E13)", "1E13"},
      {"PRINT STR$(12345678901234#)", "1.2345678901234E13"},
      {"PRINT STR$(1E-14)", "0.00000000000001"},
      {"PRINT STR$(1E-15)", "0.000000000000001"},
      {"PRINT STR$(1.5E-15)", "0.0000000000000015"},
      {"PRINT STR$(1E-16)", "1E-16"},
      {"PRINT STR$(1.23456789012345E-5)", "0.000012345678901235"},
      {"PRINT STR$(1E20)", "1E20"},
      {"PRINT STR$(1.5E-20)", "1.5E-20"},
      {"PRINT STR$(-2.5E100)", "-2.5E100"},
      // Rounding at the fifteenth digit, with a carry out of the first.
      {"PRINT STR$(99999999999999#)", "9.9999999999999E13"},
      {"PRINT STR$(999999999999999#)", "1E15"},
      {"PRINT STR$(123456789012345#)", "1.2345678901235E14"},
      {"PRINT STR$(123456789012344#)", "1.2345678901234E14"},
      {"PRINT STR$(0.99999999999999#)", "0.99999999999999"},
      {"PRINT STR$(0.999999999999995#)", "1"},
      {"PRINT STR$(9.5#)", "9.5"},
      // The ends of the double range.
      {"PRINT STR$(1E308)", "1E308"},
      {"PRINT STR$(1.7976931348623157E308)", "1.7976931348623E308"},
      {"PRINT STR$(-1E-300)", "-1E-300"},
      {"PRINT STR$(2.2250738585072014E-308)", "2.2250738585072E-308"},
      {"PRINT STR$(4.9406564584124654E-324)", "4.9406564584125E-324"},
      // Singles are widened exactly; a negative zero is written as zero.
      {"A! = 0.1: PRINT STR$(A!)", "0.10000000149012"},
      {"A! = 16777217: PRINT STR$(A!)", "16777216"},
      {"Z# = 0: Z# = -Z#: PRINT STR$(Z#)", "0"},
  });
}

// The coprocessor only masks an overflow; the run-time ends the program as
// the emulator's report would; the message follows the program's output.
TEST(NumbersFormat, Overflow) {
  std::string screen = run_numbers_program("X# = 1E308\nPRINT \"a\"\nX# = X# * 10\nPRINT \"b\"\n");
  EXPECT_EQ(screen.substr(0, 24), "a\n Floating point error.") << screen;
  EXPECT_EQ(screen.find("b"), std::string::npos) << screen;
}

// Reals at a power of ten, whose scaled value lands on the bound between
// two decimal exponents: the exponent must come out the same whether the
// coprocessor keeps extended precision or rounds to double (as DOSBox's
// does), through PRINT, STR$ and PRINT USING, doubles and singles.
TEST(NumbersFormat, PowersOfTenOnEveryCoprocessor) {
  check_line_cases({
      {"PRINT 1E-8; \" \"; 1E-10; \" \"; 1E23; \" \"; 1E29", "0.00000001 0.0000000001 1E23 1E29"},
      {"PRINT STR$(0.00000001#); \" \"; STR$(1E23); \" \"; STR$(1E-23); \" \"; STR$(1E-130)",
       "0.00000001 1E23 1E-23 1E-130"},
      {"X# = 1E-8: Y# = X# * 1E31: PRINT X#; \" \"; Y#; \" \"; Y# / 1E5", "0.00000001 1E23 1E18"},
      {"PRINT USING \"##.####^^^^ \"; 1E-8; 1E23; 1E-10", "10.0000E-09 10.0000E+22 10.0000E-11"},
      {"PRINT USING \"#.###############\"; 1E-8", "0.000000010000000"},
      {"A! = 1E-8: B! = 1E23: PRINT A!; \" \"; B!", "0.0000000099999999392253 9.9999997781963E22"},
      {"PRINT 1E15; \" \"; 999999.95; \" \"; 9.9999995E+15; \" \"; 1E16 - 1", "1E15 999999.95 9.9999995E15 1E16"},
  });
}

// Doubles whose fifteenth and sixteenth digits lie at the rounding point
// of the fourteenth (within a few units of the sixteenth): the rounding
// must go as the exact value says, on either coprocessor. The doubles are
// given by their bytes, so that reading a literal plays no part.
TEST(NumbersFormat, RoundingPointDecidedExactly) {
  const std::string from_bytes =
      "DEF FNH#(H$)\nS$ = \"\"\n"
      "FOR I% = 1 TO 15 STEP 2: S$ = S$ + CHR$(VAL(\"&H\" + MID$(H$, I%, 2))): NEXT\n"
      "FNH# = CVD(S$)\nEND DEF\n";
  check_line_cases(
      {
          {"PRINT STR$(FNH#(\"067E52D008BE1002\"))", "1E-298"},               // 9.99999999999995032E-299
          {"PRINT STR$(FNH#(\"62481A7A5C2FEF03\"))", "9.9999999999999E-290"}, // 9.99999999999994999E-290
          {"PRINT STR$(FNH#(\"05D7E6FAE031F445\"))", "9.9999999999999E28"},   // 9.99999999999994988E28
          {"PRINT STR$(FNH#(\"218CB5781DAF1544\"))", "9.9999999999999E19"},   // 9.99999999999994921E19
          {"PRINT FNH#(\"0F803EB2AE48CF43\")", "4.5084873881498E18"},        // 4.50848738814984960E18
          {"PRINT USING \"##.#############^^^^\"; FNH#(\"218CB5781DAF1544\")", "99.9999999999990E+18"},
          {"PRINT STR$(FNH#(\"0000000000000000\")); \" \"; STR$(FNH#(\"0100000000000000\"))", "0 4.9406564584125E-324"},
      },
      from_bytes);
}

TEST(NumbersFormat, RadixText) {
  check_line_cases({
      {"PRINT HEX$(0); \" \"; OCT$(0); \" \"; BIN$(0)", "0000 000000 0000000000000000"},
      {"PRINT HEX$(-1); \" \"; OCT$(-1); \" \"; BIN$(-1)", "FFFF 177777 1111111111111111"},
      {"PRINT HEX$(2748); \" \"; OCT$(8); \" \"; BIN$(5)", "0ABC 000010 0000000000000101"},
      {"PRINT HEX$(-32768); \" \"; OCT$(-32768); \" \"; BIN$(-32768)", "8000 100000 1000000000000000"},
  });
}

}  // namespace
}  // namespace kvn::test
