// The real reader through VAL: signs and blanks in front, the "&" forms,
// exponents, what may follow a number, and texts that are not numbers.
#include "tests/runtime/numbers_fixture.h"

namespace kvn::test {
namespace {

TEST(NumbersRead, Val) {
  check_line_cases({
      {"PRINT STR$(VAL(\"\"))", "0"},
      {"PRINT STR$(VAL(\"12.5E2\")); \" \"; STR$(VAL(\"-.5e-3\")); \" \"; STR$(VAL(\"1e+2\"))", "1250 -0.0005 100"},
      {"PRINT STR$(VAL(\" -3.25\")); \" \"; STR$(VAL(\" - -3\")); \" \"; STR$(VAL(\"+-+4\"))", "-3.25 3 -4"},
      {"PRINT STR$(VAL(CHR$(9) + \"5\")); \" \"; STR$(VAL(\".5\")); \" \"; STR$(VAL(\"5.\"))", "5 0.5 5"},
      // What follows the number: any other character ends it; a blank or
      // a control character makes it 0, unless an exponent follows.
      {"PRINT STR$(VAL(\"12AB\")); \" \"; STR$(VAL(\"12 \")); \" \"; STR$(VAL(\"12 34\")); \" \"; "
       "STR$(VAL(\"12 AB\"))",
       "12 0 0 0"},
      {"PRINT STR$(VAL(\"1 2\")); \" \"; STR$(VAL(\"12\" + CHR$(9))); \" \"; STR$(VAL(\"12\" + CHR$(13))); \" \"; "
       "STR$(VAL(\"1E2 \")); \" \"; STR$(VAL(\"1.5 x\"))",
       "0 0 0 0 0"},
      {"PRINT STR$(VAL(\"1.2.3\")); \" \"; STR$(VAL(\"1 E2\")); \" \"; STR$(VAL(\"1\" + CHR$(9) + \"e-1\")); \" \"; "
       "STR$(VAL(\"1E\")); \" \"; STR$(VAL(\"2E+\"))",
       "1.2 100 0.1 1 2"},
      {"PRINT STR$(VAL(\"-\")); \" \"; STR$(VAL(\"abc\")); \" \"; STR$(VAL(\"$5\")); \" \"; STR$(VAL(\"&H\")); \" \"; "
       "STR$(VAL(\"&H1 \"))",
       "0 0 0 0 0"},
      // Radix forms: 16 bits, a bad digit gives 0.
      {"PRINT STR$(VAL(\"&HFF\")); \" \"; STR$(VAL(\"&hff\")); \" \"; STR$(VAL(\"&HFFFF\")); \" \"; STR$(VAL(\"&H12345\"))",
       "255 255 -1 9029"},
      {"PRINT STR$(VAL(\"&17\")); \" \"; STR$(VAL(\"&O17\")); \" \"; STR$(VAL(\"&B101\")); \" \"; STR$(VAL(\"&\"))",
       "15 15 5 0"},
      {"PRINT STR$(VAL(\"&H1G\")); \" \"; STR$(VAL(\"&18\")); \" \"; STR$(VAL(\"&B2\"))", "0 0 0"},
      // Exponent limits and overflow.
      {"PRINT STR$(VAL(\"1E308\")); \" \"; STR$(VAL(\"2E308\")); \" \"; STR$(VAL(\"1E400\")); \" \"; STR$(VAL(\"1E-400\"))",
       "1E308 0 0 0"},
      {"PRINT STR$(VAL(\"1.7976931348623157E308\")); \" \"; STR$(VAL(\"4.9406564584124654E-324\"))",
       "1.7976931348623E308 4.9406564584125E-324"},
      {"PRINT STR$(VAL(\"0.00000000000000000000000000001\")); \" \"; STR$(VAL(\"1000000000000000000000000E-30\"))",
       "1E-29 0.000001"},
      // More digits than 64 bits hold still give the number.
      {"PRINT STR$(VAL(\"123456789012345678901234567890\")); \" \"; STR$(VAL(\"0.33333333333333333333333333\"))",
       "1.2345678901235E29 0.33333333333333"},
      // Correctly rounded where the literal is.
      {"PRINT STR$(VAL(\"0.1\") = 0.1#); STR$(VAL(\"9007199254740993\") = 9007199254740992#); "
       "STR$(VAL(\"123.456E-2\") = 1.23456#)",
       "-1-1-1"},
      // Also where the scaling by a power of ten lands between two doubles:
      // beyond 10^27, and on a coprocessor that rounds each step to double.
      {"PRINT VAL(\"10E125\") = 10E125; VAL(\"0.48045078890616430\") = 0.4804507889061643#; "
       "VAL(\"80E-182\") = 80E-182; VAL(\"31523E-107\") = 31523E-107",
       "-1-1-1-1"},
      {"PRINT VAL(\"-952543.79344429623\") = -952543.79344429623#; VAL(\"2.559005434640645E60\") = "
       "2.559005434640645E60; VAL(\"9007199254740995\") = 9007199254740996#",
       "-1-1-1"},
      // Subnormals, and halves of the smallest one either side.
      {"PRINT VAL(\"2.4703282292062328E-324\") = 4.9406564584124654E-324; VAL(\"2.4703282292062327E-324\"); "
       "VAL(\"2.2250738585072011E-308\") = 2.2250738585072011E-308",
       "-10-1"},
  });
}

}  // namespace
}  // namespace kvn::test
