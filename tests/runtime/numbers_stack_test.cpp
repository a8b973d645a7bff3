// Real-stack services that compiled BASIC reaches only in some forms,
// driven directly: the inline constant, DUP, the move to the machine stack
// and the flags and result of the comparison.
#include <gtest/gtest.h>

#include "tests/runtime/runtime_fixture.h"

namespace kvn::test {
namespace {

TEST(NumbersStack, ServicesDrivenDirectly) {
  // REALC places its constant in the code right behind the call, so the service must return past
  // those bytes. In RELATION the push saves AX from the printing that follows and leaves the flags
  // alone, so the jumps still test what the comparison set.
  auto code = assemble_program(R"(
%macro REALC 1
        SVC     5
        db      08h
        dq      %1
%endmacro
%macro PRINTR 0                 ; STR$ of the top, printed
        SFN     0
        SVC     14
        NEWLINE
%endmacro
; "<", "=" or ">" from the flags of the comparison (each tested by its
; own signed jump), then the result in AX
%macro RELATION 0
        SVC     24
        push    ax
        jl      %%lt
        je      %%eq
        jg      %%gt
        LIT     '?'
        jmp     short %%put
%%gt:   LIT     '>'
        jmp     short %%put
%%lt:   LIT     '<'
        jmp     short %%put
%%eq:   LIT     '='
%%put:  SVC     14
        pop     ax
        PRINTI
%endmacro
main:   MAIN
        REALC   1.5
        SVC     23              ; dup
        SVC     6               ; 1.5 * 1.5
        PRINTR
        ; the 8 bytes on the machine stack in memory order, back through a
        ; static double
        REALC   -0.125
        SVC     42
        pop     word [0D4h]
        pop     word [0D6h]
        pop     word [0D8h]
        pop     word [0DAh]
        mov     ax, 0D4h
        SVC     20
        PRINTR
        ; the stack top is back where it started
        mov     ax, [32h]
        PRINTI
        NEWLINE
        REALC   1.0
        REALC   2.0
        RELATION
        REALC   -3.0
        REALC   -3.0
        RELATION
        REALC   -1.0
        REALC   -2.0
        RELATION
        REALC   0.0
        REALC   -0.0
        RELATION
        NEWLINE
)");
  // Stops here if assembly failed, since there would be no code to lay out or write.
  ASSERT_FALSE(code.empty());
  TempDir dir;
  auto exe = write_program(dir, code, layout_for(code));
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.exit_code, 0);
  auto lines = screen_lines(vpc.screen);
  // The checks below index up to row 5, so a shorter screen must end the test first.
  ASSERT_GE(lines.size(), 6u) << vpc.screen;
  EXPECT_EQ(lines[2], "2.25");
  // Four pops fill 0D4h to 0DAh upwards; the value survives only if the low word was on top of the
  // machine stack.
  EXPECT_EQ(lines[3], "-0.125");
  // Printed from the word at 32h: a service that left an entry behind or took one too many would
  // change it.
  EXPECT_EQ(lines[4], "0");
  // Each pair prints its sign, then AX: 1 against 2 gives "<-1", equal values "=0", -1 against -2
  // ">1", and 0 against -0 "=0" again.
  EXPECT_EQ(lines[5], "<-1=0>1=0");
  if (compare_with_dosbox()) {
    EXPECT_EQ(run_under_dosbox(exe).screen, vpc.screen);
  }
}

}  // namespace
}  // namespace kvn::test
