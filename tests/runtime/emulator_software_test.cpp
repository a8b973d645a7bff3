// The emulator's software form (a PC without a coprocessor, kvnrun --no-fpu)
// must give the coprocessor's results bit for bit: the same operations run on
// both PCs and the screens are compared.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "tests/runtime/runtime_fixture.h"
#include "tests/support/harness.h"

namespace kvn::test {
namespace {

// One line per pair (a, b): four hex digits for each step, the XOR of the
// result's words (or the condition codes of a compare), all under the
// control word MODE. The sites use the CS-relative form, so the operands
// live in the code.
constexpr const char* kSteps = R"(
%macro CSOP 3
        db      0CDh, 3Ch, ((%1)&3Fh)|40h, ((%2)<<3)|6
        dw      %3
%endmacro
%macro REGOP 2
        db      0CDh, 34h+(%1)-0D8h, %2
%endmacro
%define FWAIT_ db 0CDh, 3Dh

main:   MAIN
        mov     word [cs:ptr], cases
next:   mov     si, [cs:ptr]
        cmp     si, cases_end
        jb      .case
        jmp     finish
.case:  mov     cx, 8
        mov     di, a
.copy:  mov     ax, [cs:si]
        mov     [cs:di], ax
        add     si, 2
        add     di, 2
        loop    .copy
        mov     [cs:ptr], si
        CSOP    0D9h, 5, mode
        CSOP    0DDh, 0, a              ; a + b
        CSOP    0DCh, 0, b
        call    out64
        CSOP    0DDh, 0, a              ; a - b
        CSOP    0DCh, 4, b
        call    out64
        CSOP    0DDh, 0, a              ; a * b
        CSOP    0DCh, 1, b
        call    out64
        CSOP    0DDh, 0, a              ; a / b
        CSOP    0DCh, 6, b
        call    out64
        CSOP    0DDh, 0, a              ; b - a, register form
        CSOP    0DDh, 0, b
        REGOP   0DEh, 0E1h
        call    out64
        CSOP    0DDh, 0, a              ; b / a, register form
        CSOP    0DDh, 0, b
        REGOP   0DEh, 0F1h
        call    out64
        CSOP    0DDh, 0, a              ; a * b + a, the sum of an unrounded product
        CSOP    0DDh, 0, b
        REGOP   0DEh, 0C9h
        CSOP    0DDh, 0, a
        REGOP   0DEh, 0C1h
        call    out64
        CSOP    0DDh, 0, b              ; compare a with b
        CSOP    0DDh, 0, a
        REGOP   0DEh, 0D9h
        call    outsw
        CSOP    0DDh, 0, a              ; a with 0
        REGOP   0D9h, 0E4h
        REGOP   0DDh, 0D8h
        call    outsw
        CSOP    0DDh, 0, a              ; round to integer
        REGOP   0D9h, 0FCh
        call    out64
        CSOP    0D9h, 5, chop           ; the same chopped
        CSOP    0DDh, 0, a
        REGOP   0D9h, 0FCh
        CSOP    0D9h, 5, mode
        call    out64
        CSOP    0DDh, 0, a              ; to a 64-bit integer
        CSOP    0DFh, 7, r
        call    fold64
        CSOP    0DDh, 0, a              ; to a 32-bit integer
        CSOP    0DBh, 3, r
        call    fold32
        CSOP    0DDh, 0, a              ; to a 32-bit real
        CSOP    0D9h, 3, r
        call    fold32
        CSOP    0D9h, 0, b              ; b's low half as a 32-bit real
        call    out64
        CSOP    0DFh, 0, b              ; integers from b's words, summed
        CSOP    0DBh, 0, b+2
        REGOP   0DEh, 0C1h
        CSOP    0DFh, 5, b
        REGOP   0DEh, 0C1h
        call    out64
        CSOP    0DDh, 0, a              ; the root of |a|
        REGOP   0D9h, 0E1h
        REGOP   0D9h, 0FAh
        call    out64
        CSOP    0DDh, 0, a              ; the root of a
        REGOP   0D9h, 0FAh
        call    out64
        CSOP    0DDh, 0, b              ; a scaled by b
        CSOP    0DDh, 0, a
        REGOP   0D9h, 0FDh
        call    out64
        REGOP   0DDh, 0D8h
        call    out64_root_of_b_less_a
        NEWLINE
        jmp     next

; The root of b - a rounded to 53 bits, then squared.
out64_root_of_b_less_a:
        CSOP    0D9h, 5, double
        CSOP    0DDh, 0, b
        CSOP    0DCh, 4, a
        REGOP   0D9h, 0E1h
        REGOP   0D9h, 0FAh
        REGOP   0D9h, 0C0h
        REGOP   0DEh, 0C9h
        CSOP    0D9h, 5, mode

out64:  CSOP    0DDh, 3, r
fold64: FWAIT_
        mov     ax, [cs:r+4]
        xor     ax, [cs:r+6]
        jmp     short fold
fold32: FWAIT_
        xor     ax, ax
fold:   xor     ax, [cs:r]
        xor     ax, [cs:r+2]
        jmp     short hex
outsw:  CSOP    0DDh, 7, r
        FWAIT_
        mov     ax, [cs:r]
        and     ax, 4500h

; AX in hexadecimal
hex:    pop     word [cs:back]
        mov     [cs:word_], ax
        mov     cx, 4
.digit: mov     [cs:count], cx
        mov     ax, [cs:word_]
        mov     cl, 4
        rol     ax, cl
        mov     [cs:word_], ax
        and     ax, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 7
.put:   SVC     11
        mov     cx, [cs:count]
        loop    .digit
        jmp     word [cs:back]

finish: SAY     "done"
        SVC     4

        align   2
ptr:    dw      0
back:   dw      0
word_:  dw      0
count:  dw      0
chop:   dw      0F7Fh
mode:   dw      MODE                    ; the control word of the run
double: dw      027Fh
a:      dq      0
b:      dq      0
r:      dq      0
cases:
)";

// The two screens of one program, with and without a coprocessor.
struct TwoScreens {
  std::string with, without;
};

TwoScreens run_both(const std::vector<uint8_t>& code) {
  TempDir dir;
  write_program(dir, code, layout_for(code));
  RunOptions options;
  options.drive = dir.path.string();
  TwoScreens s;
  s.with = run_tool(kvnrun_path(), "PROG.EXE", options).screen;
  options.tool_options = "--no-fpu";
  s.without = run_tool(kvnrun_path(), "PROG.EXE", options).screen;
  return s;
}

std::vector<std::pair<double, double>> step_pairs() {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.5,
                           2.5,
                           -3.5,
                           1.0 / 3,
                           0.1,
                           1e308,
                           -1.7976931348623157e308,
                           2.2250738585072014e-308,  // the least normal
                           4.9e-324,                 // the least denormal
                           -1.5e-310,
                           9.2233720368547758e18,    // 2^63
                           -9.2233720368547758e18,
                           2147483647.5,
                           -2147483648.5,
                           4503599627370497.0,       // 2^52 + 1
                           123456789.0123,
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN()};
  std::vector<std::pair<double, double>> pairs;
  for (double a : values)
    for (double b : values) pairs.emplace_back(a, b);
  // Random operands, some with exponents close enough to cancel or to leave
  // a sticky bit on the boundary of rounding.
  std::mt19937_64 rng(16);
  std::uniform_int_distribution<int> exp(-60, 60);
  std::uniform_real_distribution<double> mant(1.0, 2.0);
  for (int i = 0; i < 400; ++i) {
    const double a = std::ldexp(mant(rng), exp(rng)) * (rng() & 1 ? -1 : 1);
    double b = std::ldexp(mant(rng), exp(rng) / 8);
    if (i % 3 == 0) b = std::nextafter(a, 0.0) * (i % 2 ? 1 : -1);
    if (i % 5 == 0) b = std::ldexp(1.0 + std::ldexp(double(rng() & 0xFFFF), -52), 0);
    pairs.emplace_back(a, b);
  }
  return pairs;
}

// Under the run-time's control word (03FFh after initialisation: 64 bits,
// to nearest), and for a part of the pairs under the other precisions and
// rounding modes.
TEST(EmulatorSoftware, StepsGiveTheCoprocessorsResults) {
  const auto pairs = step_pairs();
  const struct {
    const char* word;
    size_t pairs;
  } modes[] = {{"03FFh", pairs.size()}, {"027Fh", 300}, {"047Fh", 200}, {"0A7Fh", 200}, {"0C7Fh", 200},
               {"007Fh", 200}};
  constexpr size_t kPerRun = 10;  // of 80 columns each, on one screen
  for (const auto& mode : modes)
  for (size_t first = 0; first < mode.pairs; first += kPerRun) {
    std::string source = std::string("%define MODE ") + mode.word + "\n" + kSteps;
    char line[80];
    // from the random pairs on for the other modes
    const size_t base = mode.pairs == pairs.size() ? 0 : pairs.size() - 400;
    for (size_t i = base + first; i < pairs.size() && i < base + first + kPerRun; ++i) {
      std::snprintf(line, sizeof line, "        dq 0x%016" PRIx64 ", 0x%016" PRIx64 "\n",
                    std::bit_cast<uint64_t>(pairs[i].first), std::bit_cast<uint64_t>(pairs[i].second));
      source += line;
    }
    source += "cases_end:\n";
    const auto code = assemble_program(source);
    ASSERT_FALSE(code.empty());
    const TwoScreens s = run_both(code);
    ASSERT_NE(s.with.find("done"), std::string::npos) << s.with;
    EXPECT_EQ(s.without, s.with) << "control word " << mode.word << ", pairs from " << base + first << ": "
                                 << pairs[base + first].first << ", " << pairs[base + first].second;
  }
}

// BASIC programs on both PCs: the run-time's numbers, printing and
// conversions give the same screens. The rows marked not provided use
// instructions the software form does not have yet; there the program ends
// with the floating-point error.
TEST(EmulatorSoftware, BasicProgramsPrintTheSameScreens) {
  struct Case {
    const char* source;
    bool provided;
  };
  const Case cases[] = {
      {"FOR I = 1 TO 12\r\n"
       "  X# = I * 1.37# - 7.1#\r\n"
       "  PRINT X#; X# / 3; X# * X# * X#; INT(X#); FIX(X#); CINT(X#); X# > 0\r\n"
       "NEXT\r\n",
       true},
      {"A# = 1 / 3: B# = 2 / 3: C! = 0.1\r\n"
       "PRINT A#, B#, A# + B#, A# - B#, C!, C! * 3, 1 - C!\r\n"
       "PRINT A# = B# / 2, A# < B#, B# <= A#, C! <> 0.1#, -0 = 0\r\n",
       true},
      {"PRINT USING \"##.###^^^^ +#####.## **$#,###.##\"; 12345.678#, -0.5, 1234.567\r\n"
       "PRINT USING \"###.##\"; 2.345; 2.355; -0.005; 999.995\r\n",
       true},
      {"PRINT VAL(\"1.5E+300\") * 10; VAL(\"-.000001234\"); STR$(2# / 3); STR$(-1E-20)\r\n"
       "A! = 16777217: PRINT A!, CSNG(0.1#), CDBL(0.1!)\r\n"
       "PRINT 2.5 \\ 1; 3.5 MOD 2; CLNG(2147483647.4#); CINT(-32768.4); CINT(2.5); CINT(3.5)\r\n",
       true},
      {"PRINT 1.7976931348623157E+308, 4.9E-324, 2.2250738585072014E-308 / 3\r\n"
       "PRINT 1E+300 * 1E-300, 123456789012345678#, 1E+16 + 1\r\n",
       true},
      {"X# = 1E+300: PRINT \"O\": PRINT X# * X#\r\n", true},
      {"Z# = 0: PRINT \"Z\": PRINT 1 / Z#\r\n", true},
      {"X# = 32767.5: PRINT \"C\"; CINT(X# - 1); CLNG(X# * 65536): PRINT CINT(X#)\r\n", true},
      {"PRINT SQR(2#); SQR(1E+300); SQR(2.5E-310); SQR(0.01)\r\n", true},
      {"PRINT EXP(1#); LOG(10#)\r\n", false},
      {"PRINT SIN(1#); COS(2); TAN(0.5); ATN(1#)\r\n", false},
      {"PRINT 2# ^ 0.5; 10 ^ 20\r\n", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_FALSE(compile_basic_to(dir, c.source).empty()) << c.source;
    RunOptions options;
    options.drive = dir.path.string();
    const RunResult with = run_tool(kvnrun_path(), "PROG.EXE", options);
    options.tool_options = "--no-fpu";
    const RunResult without = run_tool(kvnrun_path(), "PROG.EXE", options);
    if (c.provided) {
      EXPECT_EQ(without.screen, with.screen) << c.source;
      EXPECT_EQ(without.exit_code, with.exit_code) << c.source;
    } else {
      EXPECT_EQ(without.screen, kRuntimeBanner + " Floating point error.\n") << c.source;
      EXPECT_EQ(without.exit_code, 1) << c.source;
    }
  }
}

}  // namespace
}  // namespace kvn::test
