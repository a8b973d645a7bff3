// The emulator's interrupt convention: each INT 34h-3Dh site becomes the
// coprocessor instruction it stands for, and runs as that from then on.
#include <gtest/gtest.h>

#include "tests/runtime/runtime_fixture.h"
#include "tests/support/harness.h"

namespace kvn::test {
namespace {

// [0D4h] = 7, [0D6h] = 6; the loop runs the same sites three times, so the
// second and third passes run the rewritten instructions.
constexpr const char* kFloatingPoint = R"(
main:   MAIN
        mov word [0D4h], 7
        mov word [0D6h], 6
        mov word [0DAh], 3
again:
site1:  db 0CDh, 3Bh, 06h               ; FILD word [0D4h]
        dw 0D4h
        push ds
        pop es
site2:  db 0CDh, 3Ch, 1Eh, 0Eh          ; FIMUL word [es:0D6h]
        dw 0D6h
site3:  db 0CDh, 3Bh, 1Eh               ; FISTP word [0D8h]
        dw 0D8h
site4:  db 0CDh, 3Dh                    ; FWAIT
        mov ax, [0D8h]
        PRINTI
        BLANK
        mov word [0D4h], 5
        dec word [0DAh]
        jnz again
        NEWLINE
        ; the sites now hold WAIT and the escape bytes
        mov ax, [cs:site1]
        call hex
        mov ax, [cs:site2]
        call hex
        mov ax, [cs:site2+2]
        call hex
        mov ax, [cs:site4]
        call hex
        SVC 4

; AX in hexadecimal, low byte first, and a blank
hex:    pop word [0E0h]
        mov [0E2h], ax
        mov cx, 4
.digit: mov [0E4h], cx
        mov ax, [0E2h]
        mov cl, 4
        rol ax, cl
        mov [0E2h], ax
        and ax, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .put
        add al, 7
.put:   SVC 11
        mov cx, [0E4h]
        loop .digit
        BLANK
        jmp word [0E0h]
)";

TEST(Emulator, RewritesEachSiteIntoTheCoprocessorInstruction) {
  auto code = assemble_program(kFloatingPoint);
  ASSERT_FALSE(code.empty());
  TempDir dir;
  auto exe = write_program(dir, code, layout_for(code));
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.end, "exited");
  EXPECT_EQ(vpc.exit_code, 0);
  auto lines = screen_lines(vpc.screen);
  ASSERT_EQ(lines.size(), 4u) << vpc.screen;
  EXPECT_EQ(lines[2], "42 30 30");
  // words as read: DF9B (WAIT, FILD), 269B (WAIT, ES:), 0EDE (FIMUL, modrm), 909B
  EXPECT_EQ(lines[3], "DF9B 269B 0EDE 909B");
  if (compare_with_dosbox()) {
    RunResult box = run_under_dosbox(exe);
    EXPECT_EQ(box.screen, vpc.screen);
    EXPECT_EQ(box.exit_code, 0);
  }
}


// A PC without a coprocessor (kvnrun --no-fpu): the emulator finds none at
// initialisation and does the arithmetic itself, so real numbers give what
// they give with one; an instruction outside the set it provides (FIADD,
// which the run-time never uses) ends the program with the floating-point
// error (exit code 1) instead of running as an escape that does nothing.
TEST(Emulator, WithoutACoprocessorTheSoftwareFormRuns) {
  struct Case {
    const char* source;
    bool coprocessor;
    const char* screen;  // after the banner
    int exit_code;
  };
  const Case cases[] = {
      {"PRINT \"N\"; 6 * 7\r\n", true, "N42\n", 0},
      {"PRINT \"N\"; 6 * 7\r\n", false, "N42\n", 0},
      {"PRINT \"R\"; 2 + 3\r\nX# = 1.5\r\nPRINT X# * 3\r\n", true, "R5\n4.5\n", 0},
      {"PRINT \"R\"; 2 + 3\r\nX# = 1.5\r\nPRINT X# * 3\r\n", false, "R5\n4.5\n", 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string exe = compile_basic_to(dir, c.source);
    ASSERT_FALSE(exe.empty());
    RunOptions options;
    options.drive = dir.path.string();
    if (!c.coprocessor) options.tool_options = "--no-fpu";
    const RunResult r = run_tool(kvnrun_path(), "PROG.EXE", options);
    EXPECT_EQ(r.screen.substr(0, kRuntimeBanner.size() + std::string(c.screen).size()),
              kRuntimeBanner + c.screen)
        << c.source << (c.coprocessor ? "" : " --no-fpu");
    EXPECT_EQ(r.exit_code, c.exit_code) << c.source << (c.coprocessor ? "" : " --no-fpu");
  }
}

// Without a coprocessor, FIADD, and FPTAN of 2 (an argument beyond what the
// software form computes; the run-time reduces its arguments first), end the
// program with the floating-point error.
TEST(Emulator, WithoutACoprocessorAnInstructionOutsideTheSetIsAFloatingPointError) {
  const char* const sites[] = {
      "db 0CDh, 36h, 06h                ; FIADD dword [0D4h]\n dw 0D4h\n",
      "db 0CDh, 3Bh, 06h                ; FILD word [0D4h]\n dw 0D4h\n"
      " db 0CDh, 35h, 0F2h              ; FPTAN\n",
  };
  for (const char* site : sites) {
    auto code = assemble_program(std::string(R"(
main:   MAIN
        mov word [0D4h], 2
        SAY "before"
)") + site + R"(
        SAY "after"
)");
    ASSERT_FALSE(code.empty());
    TempDir dir;
    write_program(dir, code, layout_for(code));
    RunOptions options;
    options.drive = dir.path.string();
    options.tool_options = "--no-fpu";
    const RunResult r = run_tool(kvnrun_path(), "PROG.EXE", options);
    EXPECT_EQ(r.screen, kRuntimeBanner + "before\n Floating point error.\n") << site;
    EXPECT_EQ(r.exit_code, 1) << site;
  }
}

}  // namespace
}  // namespace kvn::test
