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

// The emulator's interrupt sites of the step programs: an escape with a
// CS-relative operand, a register form, and the wait.
constexpr const char* kSiteForms = R"(
%macro CSOP 3
        db      0CDh, 3Ch, ((%1)&3Fh)|40h, ((%2)<<3)|6
        dw      %3
%endmacro
%macro REGOP 2
        db      0CDh, 34h+(%1)-0D8h, %2
%endmacro
%define FWAIT_ db 0CDh, 3Dh
)";

// One line per pair (a, b): four hex digits for each step, the XOR of the
// result's words (or the condition codes of a compare), all under the
// control word MODE. The sites use the CS-relative form, so the operands
// live in the code.
constexpr const char* kSteps = R"(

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
%ifndef DOSBOX
        CSOP    0DDh, 0, a              ; round to integer
        REGOP   0D9h, 0FCh
        call    out64
        CSOP    0D9h, 5, chop           ; the same chopped
        CSOP    0DDh, 0, a
        REGOP   0D9h, 0FCh
        CSOP    0D9h, 5, mode
        call    out64
%endif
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
%ifndef DOSBOX
        CSOP    0DFh, 0, b              ; integers from b's words, summed
        CSOP    0DBh, 0, b+2
        REGOP   0DEh, 0C1h
        CSOP    0DFh, 5, b
        REGOP   0DEh, 0C1h
        call    out64
%endif
        CSOP    0DDh, 0, a              ; the root of |a|
        REGOP   0D9h, 0E1h
        REGOP   0D9h, 0FAh
        call    out64
        CSOP    0DDh, 0, a              ; the root of a
        REGOP   0D9h, 0FAh
        call    out64
%ifndef DOSBOX
        CSOP    0DDh, 0, b              ; a scaled by b
        CSOP    0DDh, 0, a
        REGOP   0D9h, 0FDh
        call    out64
        REGOP   0DDh, 0D8h
%endif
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
    std::string source = std::string("%define MODE ") + mode.word + "\n" + kSiteForms + kSteps;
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

// The coprocessor path under DOSBox. Its coprocessor is a unit of IEEE
// doubles: no extended exponent range (a result below the doubles' range is
// a denormal there at once, and rounds twice through a store), affine
// closure, NaNs and signed zeros of its own, 64-bit integers loaded through
// a double, a scaling of its own, and an FRNDINT that gives +0 for a
// negative number rounded to zero and nonsense from 2^63 up. So the
// comparison runs under the double-precision control word, on finite
// numbers whose results stay in the normal range of doubles, without the
// 64-bit integer load, FSCALE and FRNDINT; there every step must agree.
TEST(EmulatorSoftware, StepsAgreeWithDosboxOnNormalNumbers) {
  KVN_REQUIRE_DOSBOX();
  const double values[] = {0.0, 1.0, -1.0, 0.5, 2.5, -3.5, 1.0 / 3, 0.1, 1e300, -9.2233720368547758e18,
                           2147483647.5, -2147483648.5, 4503599627370497.0, 123456789.0123};
  std::vector<std::pair<double, double>> pairs;
  for (double a : values)
    for (double b : values) pairs.emplace_back(a, b);
  std::mt19937_64 rng(87);
  std::uniform_int_distribution<int> exp(-60, 60);
  std::uniform_real_distribution<double> mant(1.0, 2.0);
  for (int i = 0; i < 80; ++i)
    pairs.emplace_back(std::ldexp(mant(rng), exp(rng)) * (i & 1 ? -1 : 1), std::ldexp(mant(rng), exp(rng) / 4));
  constexpr size_t kPerRun = 20;  // a line each
  for (size_t first = 0; first < pairs.size(); first += kPerRun) {
    std::string source = "%define MODE 027Fh\n%define DOSBOX\n";
    source += kSiteForms;
    source += kSteps;
    char line[80];
    for (size_t i = first; i < pairs.size() && i < first + kPerRun; ++i) {
      std::snprintf(line, sizeof line, "        dq 0x%016" PRIx64 ", 0x%016" PRIx64 "\n",
                    std::bit_cast<uint64_t>(pairs[i].first), std::bit_cast<uint64_t>(pairs[i].second));
      source += line;
    }
    source += "cases_end:\n";
    const auto code = assemble_program(source);
    ASSERT_FALSE(code.empty());
    TempDir dir;
    const auto exe = write_program(dir, code, layout_for(code));
    RunOptions options;
    options.drive = dir.path.string();
    const RunResult with = run_tool(kvnrun_path(), "PROG.EXE", options);
    ASSERT_NE(with.screen.find("done"), std::string::npos) << with.screen;
    const RunResult box = run_under_dosbox(exe);
    const auto want = screen_lines(with.screen), got = screen_lines(box.screen);
    for (size_t i = first; i < pairs.size() && i < first + kPerRun; ++i) {
      const size_t row = 2 + i - first;
      EXPECT_EQ(row < got.size() ? got[row] : "", want[row]) << pairs[i].first << ", " << pairs[i].second;
    }
  }
}

// The transcendental steps and the other one-register operations, each on
// its own arguments: a case is a step (0 F2XM1 of a, 1 b * log2 a, 2 tan a,
// 3 the angle of (a, b), 4 b * log2(1 + a), 5 the partial remainder of a over
// b, 6 the exponent of a plus its significand) and two doubles. Each result
// goes out as the double it rounds to and the double of what that rounding
// left (exact: together they are the 80-bit result), then the condition
// codes where the step sets them, two cases to a line.
constexpr const char* kTranscendentals = R"(

main:   MAIN
        mov     word [cs:cursor], cases
next:   mov     si, [cs:cursor]
        cmp     si, cases_end
        jb      .case
        jmp     finish
.case:  mov     cx, 9
        mov     di, step
.copy:  mov     ax, [cs:si]
        mov     [cs:di], ax
        add     si, 2
        add     di, 2
        loop    .copy
        mov     [cs:cursor], si
        CSOP    0DDh, 0, b
        CSOP    0DDh, 0, a
        mov     bx, [cs:step]
        shl     bx, 1
        mov     word [cs:cc], 0
        call    [cs:steps+bx]
        REGOP   0D9h, 0C0h
        CSOP    0DDh, 3, r
        CSOP    0DCh, 4, r
        CSOP    0DDh, 3, e
        FWAIT_
        mov     bx, r
        call    hex64
        mov     al, ' '
        SVC     11
        mov     bx, e
        call    hex64
        mov     al, ' '
        SVC     11
        mov     ax, [cs:cc]
        and     ax, 4700h
        mov     [cs:word_], ax
        call    hex16
        xor     byte [cs:column], 1
        jz      .line
        mov     al, ' '
        SVC     11
        jmp     next
.line:  NEWLINE
        jmp     next

steps:  dw      s_f2xm1, s_fyl2x, s_fptan, s_fpatan, s_fyl2xp1, s_fprem, s_fxtract
s_f2xm1:
        REGOP   0D9h, 0F0h
        REGOP   0DDh, 0D9h
        ret
s_fyl2x:
        REGOP   0D9h, 0F1h
        ret
s_fptan:
        REGOP   0D9h, 0F2h
        REGOP   0DDh, 0D8h
        REGOP   0DDh, 0D9h
        ret
s_fpatan:
        REGOP   0D9h, 0F3h
        ret
s_fyl2xp1:
        REGOP   0D9h, 0F9h
        ret
s_fprem:
        REGOP   0D9h, 0F8h
        CSOP    0DDh, 7, cc
        REGOP   0DDh, 0D9h
        ret
s_fxtract:
        REGOP   0D9h, 0F4h
        REGOP   0DEh, 0C1h
        REGOP   0DDh, 0D9h
        ret

; The double at CS:BX in hexadecimal, its top word first.
hex64:  add     bx, 6
        mov     [cs:place], bx
        mov     word [cs:left], 4
.word:  mov     bx, [cs:place]
        mov     ax, [cs:bx]
        mov     [cs:word_], ax
        call    hex16
        sub     word [cs:place], 2
        dec     word [cs:left]
        jnz     .word
        ret

; word_ in hexadecimal.
hex16:  mov     cx, 4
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
        ret

finish: SAY     "done"
        SVC     4

        align   2
cursor: dw      0
place:  dw      0
left:   dw      0
word_:  dw      0
count:  dw      0
cc:     dw      0
column: db      0
        align   2
step:   dw      0
a:      dq      0
b:      dq      0
r:      dq      0
e:      dq      0
cases:
)";

struct TranscendentalCase {
  int step;
  double a, b;
};

std::vector<TranscendentalCase> transcendental_cases() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double pi = 3.141592653589793, ln2 = 0.6931471805599453;
  std::vector<TranscendentalCase> cases;
  auto around = [&](int step, double a, double b) {
    cases.push_back({step, std::nextafter(a, -inf), b});
    cases.push_back({step, a, b});
    cases.push_back({step, std::nextafter(a, inf), b});
  };
  // F2XM1 on what EXP and ^ leave it (|f| <= 1/2) and its edges
  for (double f : {0.0, -0.0, 4.9e-324, -1e-300, 0x1p-70, -0x1p-64, 1e-17, 0.25, 1.0 / 3, -0.1, 1.0, -1.0,
                   inf, -inf, nan})
    cases.push_back({0, f, 0});
  around(0, 0.5, 0);
  around(0, -0.5, 0);
  // b * log2 a: LOG's far side and ^ on every base
  for (double a : {2.0, 10.0, 0.5, 0.1, 3.0, 1e300, 1e-300, 4.9e-324, 1.7976931348623157e308, 2.718281828459045,
                   1.4142135623730951, 0.7071067811865476, 1.0 + 0x1p-52, 1.0 - 0x1p-53})
    for (double b : {ln2, 1.0, -3.5, 1e10, 0.0})
      cases.push_back({1, a, b});
  around(1, 1.0, ln2);
  around(1, 1.0, -7.0);
  for (double a : {0.0, -0.0, -2.0, inf})
    for (double b : {0.0, 1.0, -inf})
      cases.push_back({1, a, b});
  cases.push_back({1, 1.0, inf});
  cases.push_back({1, 0.5, inf});
  cases.push_back({1, nan, 1.0});
  // tan a on SIN, COS and TAN's half-angles (0 ... pi/8) and beyond to pi/4
  for (double a : {0.0, -0.0, 4.9e-324, 1e-300, 0x1p-33, 1e-8, 0.1, 0.25, -0.3, 0.5, 0.75, 0.99, inf, nan})
    cases.push_back({2, a, 0});
  around(2, pi / 8, 0);
  around(2, pi / 4, 0);
  around(2, -pi / 8, 0);
  // the angle of (a, b): ATN's ratios, the octants and quadrants, the
  // special operands
  for (double y : {0.0, 1e-300, 0x1p-70, 0.1, 0.3, 0.41421356237309503, 0.5, 0.75, 0.9999999999999999, 1.0})
    cases.push_back({3, 1.0, y});
  for (double x : {1.0000000000000002, 1.5, 2.0, 7.0, 1e10, 1e300})
    cases.push_back({3, x, 1.0});
  for (double x : {-1.0, 1.0, 0.0, -0.0, inf, -inf})
    for (double y : {1.0, -2.0, 0.0, -0.0, inf, -inf})
      cases.push_back({3, x, y});
  cases.push_back({3, -3.0, 1e-300});
  cases.push_back({3, 1e-300, 1e300});
  cases.push_back({3, nan, 1.0});
  // b * log2(1 + a): LOG near 1 (|a| < 1 - sqrt(2)/2)
  for (double a : {0x1p-52, -0x1p-53, 1e-10, -1e-5, 0.01, 0.1, -0.2, 0.2928932188134523, -0.2928932188134523,
                   0.0, -0.0, 1e-300})
    for (double b : {ln2, -2.0})
      cases.push_back({4, a, b});
  cases.push_back({4, 0.0, -0.0});
  cases.push_back({4, nan, 1.0});
  // remainders: signs, exponents 0 to 63 apart and beyond (partial), a
  // remainder of zero, the special operands
  for (double a : {7.0, -7.0, 5.5, 1.0, 0.75, 1e20, -9.2233720368547758e18, 1e300, 3.0e-310, 0.0, -0.0, inf, nan})
    for (double b : {2.0, -1.5, 3.0, pi / 2, 4.9e-324, 0.0, inf})
      cases.push_back({5, a, b});
  // exponents and significands
  for (double a : {1.0, 3.0, -0.75, 1e300, -1e-300, 4.9e-324, 0.0, -0.0, inf, -inf, nan})
    cases.push_back({6, a, 0});
  // random arguments across the ranges the run-time uses
  std::mt19937_64 rng(16);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 192; ++i) {
    const double u = unit(rng), v = unit(rng);
    switch (i % 6) {
      case 0: cases.push_back({0, u - 0.5, 0}); break;
      case 1: cases.push_back({1, std::ldexp(1 + u, int(v * 2000) - 1000), ln2 * (v - 0.5) * 1e3}); break;
      case 2: cases.push_back({2, u * pi / 8, 0}); break;
      case 3: cases.push_back({3, v < 0.5 ? 1.0 : 1 / u, v < 0.5 ? u : 1.0}); break;
      case 4: cases.push_back({4, (u - 0.5) * 0.58, ln2}); break;
      case 5: cases.push_back({5, std::ldexp(u, int(v * 80)), (v - 0.5) * 7}); break;
    }
  }
  return cases;
}

// The double of parts "RRRRRRRRRRRRRRRR EEEEEEEEEEEEEEEE" at `at`, or NaN.
double hex_double(const std::string& text, size_t at) {
  if (text.size() < at + 16) return std::numeric_limits<double>::quiet_NaN();
  return std::bit_cast<double>(uint64_t(std::stoull(text.substr(at, 16), nullptr, 16)));
}

// Under the run-time's control word both PCs give the same doubles. The
// 80-bit results agree to the last unit: the software form's are the
// correctly rounded ones, the coprocessor's own (the host's unit) are
// promised only within one unit, and it is off by one on a few of these.
TEST(EmulatorSoftware, TranscendentalStepsGiveTheCoprocessorsResults) {
  const auto cases = transcendental_cases();
  constexpr size_t kPerRun = 40;  // two to a line
  for (size_t first = 0; first < cases.size(); first += kPerRun) {
    std::string source = std::string(kSiteForms) + kTranscendentals;
    char line[100];
    for (size_t i = first; i < cases.size() && i < first + kPerRun; ++i) {
      std::snprintf(line, sizeof line, "        dw %d\n        dq 0x%016" PRIx64 ", 0x%016" PRIx64 "\n",
                    cases[i].step, std::bit_cast<uint64_t>(cases[i].a), std::bit_cast<uint64_t>(cases[i].b));
      source += line;
    }
    source += "cases_end:\n";
    const auto code = assemble_program(source);
    ASSERT_FALSE(code.empty());
    const TwoScreens s = run_both(code);
    ASSERT_NE(s.with.find("done"), std::string::npos) << s.with;
    ASSERT_NE(s.without.find("done"), std::string::npos) << s.without;
    const auto with = screen_lines(s.with), without = screen_lines(s.without);
    for (size_t i = first; i < cases.size() && i < first + kPerRun; ++i) {
      const size_t row = 2 + (i - first) / 2, column = (i - first) % 2 * 39;
      const std::string want = with.at(row).substr(column, 38), got = without.at(row).substr(column, 38);
      const std::string what = "step " + std::to_string(cases[i].step) + " of " + std::to_string(cases[i].a) +
                               ", " + std::to_string(cases[i].b) + ": " + got + " against " + want;
      EXPECT_EQ(got.substr(0, 16), want.substr(0, 16)) << what;
      EXPECT_EQ(got.substr(34), want.substr(34)) << what;
      const double r = hex_double(want, 0);
      if (got == want || !std::isfinite(r) || r == 0) continue;
      const double unit = std::ldexp(1.0, std::ilogb(r) - 63);
      EXPECT_LE(std::fabs(hex_double(got, 17) - hex_double(want, 17)), unit) << what;
    }
  }
}

// BASIC programs on both PCs: the run-time's numbers, printing, conversions
// and numeric functions give the same screens and exit codes.
TEST(EmulatorSoftware, BasicProgramsPrintTheSameScreens) {
  const char* const cases[] = {
      "FOR I = 1 TO 12\r\n"
      "  X# = I * 1.37# - 7.1#\r\n"
      "  PRINT X#; X# / 3; X# * X# * X#; INT(X#); FIX(X#); CINT(X#); X# > 0\r\n"
      "NEXT\r\n",
      "A# = 1 / 3: B# = 2 / 3: C! = 0.1\r\n"
      "PRINT A#, B#, A# + B#, A# - B#, C!, C! * 3, 1 - C!\r\n"
      "PRINT A# = B# / 2, A# < B#, B# <= A#, C! <> 0.1#, -0 = 0\r\n",
      "PRINT USING \"##.###^^^^ +#####.## **$#,###.##\"; 12345.678#, -0.5, 1234.567\r\n"
      "PRINT USING \"###.##\"; 2.345; 2.355; -0.005; 999.995\r\n",
      "PRINT VAL(\"1.5E+300\") * 10; VAL(\"-.000001234\"); STR$(2# / 3); STR$(-1E-20)\r\n"
      "A! = 16777217: PRINT A!, CSNG(0.1#), CDBL(0.1!)\r\n"
      "PRINT 2.5 \\ 1; 3.5 MOD 2; CLNG(2147483647.4#); CINT(-32768.4); CINT(2.5); CINT(3.5)\r\n",
      "PRINT 1.7976931348623157E+308, 4.9E-324, 2.2250738585072014E-308 / 3\r\n"
      "PRINT 1E+300 * 1E-300, 123456789012345678#, 1E+16 + 1\r\n",
      "X# = 1E+300: PRINT \"O\": PRINT X# * X#\r\n",
      "Z# = 0: PRINT \"Z\": PRINT 1 / Z#\r\n",
      "X# = 32767.5: PRINT \"C\"; CINT(X# - 1); CLNG(X# * 65536): PRINT CINT(X#)\r\n",
      "PRINT SQR(2#); SQR(1E+300); SQR(2.5E-310); SQR(0.01)\r\n",
      "PRINT EXP(1#); EXP(-1E-20); EXP(709.78#); EXP(-745.1#); EXP(0.5#); EXP(-0.5#)\r\n"
      "PRINT LOG(10#); LOG(1#); LOG(1.0000000000000002#); LOG(0.9999999999999999#); LOG(0.7#)\r\n"
      "PRINT LOG(4.9E-324); LOG(1.7976931348623157E+308); LOG(2.718281828459045#); LOG(1.2928932#)\r\n",
      "PI# = 3.141592653589793#\r\n"
      "PRINT SIN(1#); COS(2); TAN(0.5); SIN(0); COS(0); TAN(-1E-300); SIN(1E+8)\r\n"
      "FOR K = -4 TO 4: X# = K * PI# / 4\r\n"
      "  PRINT SIN(X#); COS(X#); TAN(X# + 1E-9); SIN(X# * 1.0000001#)\r\n"
      "NEXT\r\n",
      "PRINT ATN(1#); ATN(-1#); ATN(0); ATN(1E-300); ATN(1E+300); ATN(0.4142135623730951#);\r\n"
      "PRINT ATN(-2.5); ATN(0.9999999999999999#); ATN(1.0000000000000002#); 4 * ATN(1)\r\n",
      "PRINT 2# ^ 0.5; 10 ^ 20; 2 ^ -1074; 2 ^ 1023.5; (-2) ^ 3; (-8) ^ 2; 0 ^ 0; 1.0000001# ^ 1E+9\r\n"
      "PRINT 10# ^ -300; 0.5 ^ 0.5; 7 ^ 1.5E-10; 3 ^ 0; 1 ^ 1E+300; 1.5 ^ -2000\r\n",
      "PRINT \"P\": PRINT 10 ^ 400\r\n",
      "PRINT \"L\": PRINT LOG(-1)\r\n",
  };
  for (const char* source : cases) {
    TempDir dir;
    ASSERT_FALSE(compile_basic_to(dir, source).empty()) << source;
    RunOptions options;
    options.drive = dir.path.string();
    const RunResult with = run_tool(kvnrun_path(), "PROG.EXE", options);
    options.tool_options = "--no-fpu";
    const RunResult without = run_tool(kvnrun_path(), "PROG.EXE", options);
    EXPECT_EQ(without.screen, with.screen) << source;
    EXPECT_EQ(without.exit_code, with.exit_code) << source;
  }
}

}  // namespace
}  // namespace kvn::test
