// The string heap under pressure: most of memory is taken by big strings,
// then small ones are reassigned until the heap has been compacted many
// times; every survivor must keep its value. Running out of memory ends
// the program with error 2 even under ON ERROR.
#include <gtest/gtest.h>

#include "tests/runtime/runtime_fixture.h"

namespace kvn::test {
namespace {

// Statics: [0D4h] iteration, [0D6h] compactions seen, [0D8h] free before a
// store, [0DAh] next big descriptor, [0DCh] all small ones equal, [0DEh] all
// big ones equal, [0E0h] a return address, [0E2h] a dynamic descriptor.
// Descriptors 32-39 small strings, 40-110 big ones.
constexpr const char* kPressure = R"(
main:   MAIN
        mov word [0DAh], 40
fill:   ARG 0
        NFN 6
        cmp ax, 2000
        jbe filled
        ARG 20
        ARG 'g'
        SFN 6
        STORE 32                ; garbage between the big blocks
        ARG 16000
        mov ax, [0DAh]
        and ax, 15
        add ax, 'a'
        push ax
        SFN 6
        mov ax, [0DAh]
        SVC 0
        inc word [0DAh]
        cmp word [0DAh], 111
        jb fill
filled: mov word [0D4h], 0
        mov word [0D6h], 0
churn:  ARG 0
        NFN 6
        mov [0D8h], ax
        call small_value
        mov ax, [0D4h]
        and ax, 7
        add ax, 32
        SVC 0
        ; a procedure's LOCAL string: its block is garbage once the
        ; descriptor count is restored
        push word [0Eh]
        SVC 41
        mov [0E2h], ax
        call small_value
        mov ax, [0E2h]
        SVC 0
        pop word [0Eh]
        ARG 0
        NFN 6
        cmp ax, [0D8h]
        jbe .same
        inc word [0D6h]
.same:  inc word [0D4h]
        cmp word [0D4h], 3000
        jb churn

        ; the last value of each small string came from iterations 2992-2999
        mov word [0DCh], -1
        mov word [0D4h], 2992
small:  call small_value
        mov ax, [0D4h]
        and ax, 7
        add ax, 32
        SVC 1
        mov ax, 0
        SVC 19
        and [0DCh], ax
        inc word [0D4h]
        cmp word [0D4h], 3000
        jb small

        mov word [0DEh], -1
        mov word [0D4h], 40
big:    ARG 16000
        mov ax, [0D4h]
        and ax, 15
        add ax, 'a'
        push ax
        SFN 6
        mov ax, [0D4h]
        SVC 1
        mov ax, 0
        SVC 19
        and [0DEh], ax
        inc word [0D4h]
        mov ax, [0D4h]
        cmp ax, [0DAh]
        jb big

        ; report: many compactions, survivors intact, at least a few big ones
        mov ax, [0D6h]
        cmp ax, 10
        mov ax, 0
        jb .few
        mov ax, -1
.few:   PRINTI
        BLANK
        mov ax, [0DCh]
        PRINTI
        BLANK
        mov ax, [0DEh]
        PRINTI
        BLANK
        mov ax, [0DAh]
        cmp ax, 45
        mov ax, 0
        jb .small_memory
        mov ax, -1
.small_memory:
        PRINTI
        NEWLINE

        ; FRE(1) compacts: after a new block for a variable its old one is
        ; garbage, so FRE(1) gives more than FRE(0)
        ARG 1
        NFN 6
        ARG 300
        ARG 'Z'
        SFN 6
        STORE 32
        ARG 0
        NFN 6
        mov [0D8h], ax
        ARG 1
        NFN 6
        cmp ax, [0D8h]
        mov ax, 0
        jbe .not_more
        mov ax, -1
.not_more:
        PRINTI
        NEWLINE
        SVC 4

; STRING$(50 + (i * 37 mod 400), "A" + (i AND 7)) for i = [0D4h]
small_value:
        pop word [0E0h]
        mov ax, [0D4h]
        mov cx, 37
        mul cx
        mov cx, 400
        div cx
        add dx, 50
        push dx
        mov ax, [0D4h]
        and ax, 7
        add ax, 'A'
        push ax
        SFN 6
        jmp word [0E0h]
)";

TEST(StringHeap, SurvivesManyCompactions) {
  auto code = assemble_program(kPressure);
  ASSERT_FALSE(code.empty());
  TempDir dir;
  auto exe = write_program(dir, code, layout_for(code, 80));
  RunResult vpc = run_on_virtual_pc(exe, 120);
  EXPECT_EQ(vpc.end, "exited");
  EXPECT_EQ(vpc.exit_code, 0);
  auto lines = screen_lines(vpc.screen);
  ASSERT_GE(lines.size(), 4u) << vpc.screen;
  EXPECT_EQ(lines[2], "-1 -1 -1 -1");
  EXPECT_EQ(lines[3], "-1");
  if (compare_with_dosbox()) {
    RunResult box = run_under_dosbox(exe);
    EXPECT_EQ(box.exit_code, 0);
    EXPECT_EQ(box.screen, vpc.screen);
  }
}

TEST(StringHeap, ExhaustionIsFatalEvenUnderOnError) {
  auto code = assemble_program(R"(
main:   MAIN
        mov ax, handler
        SVC 67
        mov word [0D4h], 32
more:   ARG 30000
        SFN 5
        mov ax, [0D4h]
        SVC 0
        inc word [0D4h]
        cmp word [0D4h], 100
        jb more
        SAY 'all stored'
        SVC 4
handler:
        SAY 'in the handler'
        SVC 4
)");
  ASSERT_FALSE(code.empty());
  TempDir dir;
  auto exe = write_program(dir, code, layout_for(code, 80));
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.end, "exited");
  EXPECT_EQ(vpc.exit_code, 2);
  auto lines = screen_lines(vpc.screen);
  ASSERT_EQ(lines.size(), 3u) << vpc.screen;
  EXPECT_EQ(lines[2].rfind("Run-time error #2 at address 0000:", 0), 0u) << lines[2];
  if (compare_with_dosbox()) {
    RunResult box = run_under_dosbox(exe);
    EXPECT_EQ(box.exit_code, 2);
    EXPECT_EQ(box.screen, vpc.screen);
  }
}

// A full heap: new descriptors would grow the table into the lowest block.
// The program must end with error 2 instead of overwriting that string.
TEST(StringHeap, NewDescriptorsNeverGrowIntoTheHeap) {
  // Blocks of 30,000, then 1,000, then 14 characters (one paragraph) until
  // not one paragraph is left between the table and the heap.
  auto code = assemble_program(R"(
main:   MAIN
        mov word [0D4h], 40
        mov word [0D8h], 30000
stage:  ARG 0
        NFN 6
        mov bx, [0D8h]
        add bx, 17
        mov cl, 4
        shr bx, cl
        cmp ax, bx
        jb next
        mov ax, [0D8h]
        push ax
        SFN 5
        mov ax, [0D4h]
        SVC 0
        inc word [0D4h]
        cmp word [0D4h], 230
        jb stage
        SAY 'out of descriptors'
        SVC 4
next:   cmp word [0D8h], 14
        je full
        mov word [0D8h], 14
        cmp word [0D8h+2], 0
        jne stage
        mov word [0D8h+2], 1
        mov word [0D8h], 1000
        jmp stage
full:   ARG 0
        NFN 6
        PRINTI
        NEWLINE
        mov cx, 40
more:   mov [0D6h], cx
        SVC 41
        mov cx, [0D6h]
        loop more
        SAY 'taken'
        SVC 4
)");
  ASSERT_FALSE(code.empty());
  TempDir dir;
  auto exe = write_program(dir, code, layout_for(code, 200));
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.end, "exited");
  auto lines = screen_lines(vpc.screen);
  ASSERT_EQ(lines.size(), 4u) << vpc.screen;
  EXPECT_EQ(lines[2], "0");
  EXPECT_EQ(lines[3].rfind("Run-time error #2 at address 0000:", 0), 0u) << lines[3];
}

}  // namespace
}  // namespace kvn::test
