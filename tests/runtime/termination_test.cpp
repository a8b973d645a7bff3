// END, the fatal messages, the exit procedure and the start-up memory
// check, each run on the virtual PC and, when it is installed, under DOSBox.
#include <gtest/gtest.h>

#include "runtime/runtime_image.h"
#include "tests/runtime/runtime_fixture.h"

namespace kvn::test {
namespace {

constexpr const char* kBanner = "Korvane BASIC run-time library\nVersion 1.00\n";

struct Case {
  const char* name;
  const char* source;
  std::string screen;  // what follows the banner
  int exit_code;
};

// Runs a program on both machines and checks the screen and exit code.
void check_program(const Case& c, uint16_t statics = 16) {
  SCOPED_TRACE(c.name);
  auto code = assemble_program(c.source);
  ASSERT_FALSE(code.empty());
  TempDir dir;
  auto exe = write_program(dir, code, layout_for(code, statics));
  RunResult vpc = run_on_virtual_pc(exe);
  EXPECT_EQ(vpc.end, "exited");
  EXPECT_EQ(vpc.exit_code, c.exit_code);
  EXPECT_EQ(vpc.screen, kBanner + c.screen);
  if (compare_with_dosbox()) {
    RunResult box = run_under_dosbox(exe);
    EXPECT_EQ(box.exit_code, c.exit_code);
    EXPECT_EQ(box.screen, vpc.screen);
  }
}

TEST(Termination, EndAndFatalMessages) {
  const Case cases[] = {
      {"END after output", R"(
main:   MAIN
        SAY 'hello'
        mov ax, -1234
        PRINTI
        SVC 4
)",
       "hello\n-1234\n", 0},
      // Without line records the address is the offset behind the call,
      // in the segment of the failing procedure relative to the code base.
      {"error without handler, at address", R"(
main:   MAIN
        SAY 'before'
        times 100h-($-$$) db 90h
        mov ax, 1
        SVC 22
        SAY 'not reached'
)",
       "before\nRun-time error #1 at address 0000:010A\n", 1},
      {"error in the second procedure's segment", R"(
main:   MAIN
        CALLP sub1
        SVC 4
        align 16, db 0
sub1:   HEAD
        times 40h db 90h
        mov ax, 4
        SVC 22
        EPILOGUE 0
)",
       "Run-time error #4 at address 0005:0061\n", 4},
      {"error with a line record", R"(
main:   MAIN
        mov word [26h], 12
        mov ax, 24
        SVC 22
)",
       "Run-time error #24 in line 12.\n", 24},
  };
  for (const Case& c : cases) check_program(c);
}

// The error path with a handler: ERR and ERL, the three RESUME forms, a
// divide error of generated code, an error inside a procedure resumed in
// that procedure, and a second error inside the handler.
TEST(Errors, HandlerAndResumeForms) {
  Case c{"handler", R"(
main:   MAIN
        mov ax, handler
        SVC 67
        STMT main, stmt1, 10, stmt2
        SAY 'one'
        mov ax, 5
        SVC 22
        SAY 'not reached'
        STMT main, stmt2, 11, stmt3
        SAY 'two'
        NFN 28
        PRINTI
        BLANK
        NFN 27
        PRINTI
        NEWLINE
        STMT main, stmt3, 12, stmt4
        xor cx, cx
        mov ax, 1
        cwd
        idiv cx
        SAY 'not reached'
        STMT main, stmt4, 13, stmt5
        NFN 28
        PRINTI
        BLANK
        NFN 27
        PRINTI
        NEWLINE
        STMT main, stmt5, 14, stmt6
        cmp word [0D4h], 0
        jne .fixed
        mov ax, 9
        SVC 22
.fixed: SAY 'retried'
        STMT main, stmt6, 15, stmt7
        mov ax, 11
        SVC 22
        SAY 'not reached'
        STMT main, stmt7, 16, stmt8
after_label:
        SAY 'at label'
        STMT main, stmt8, 17, stmt9
        CALLP sub1
        SAY 'back in main'
        STMT main, stmt9, 18, stmt10
        mov ax, 7
        SVC 22
stmt10:   SAY 'not reached'
        SVC 4

handler:
        LIT 'E'
        SVC 14
        NFN 28
        PRINTI
        BLANK
        NFN 27
        PRINTI
        NEWLINE
        NFN 28
        cmp ax, 9
        je .retry
        cmp ax, 11
        je .label
        cmp ax, 7
        je .again
        mov ax, 1
        SVC 46
.retry: mov word [0D4h], 1
        mov ax, 0
        SVC 46
.label: mov ax, after_label
        SVC 46
.again: mov ax, 24
        SVC 22

        align 16, db 0
sub1:   HEAD
        STMT sub1, p1, 30, p2
        SAY 'in sub'
        mov ax, 6
        SVC 22
        STMT sub1, p2, 31, p3
        SAY 'sub resumed'
p3:     EPILOGUE 0
)",
         "one\nE5 10\ntwo\n5 10\nE25 12\n25 12\nE9 14\nretried\nE11 15\nat label\nin sub\nE6 30\n"
         "sub resumed\nback in main\nE7 18\nRun-time error #24 in line 18.\n",
         24};
  check_program(c);
}

TEST(Errors, FatalCases) {
  const Case cases[] = {
      {"ON ERROR GOTO 0 disarms", R"(
main:   MAIN
        mov ax, handler
        SVC 67
        mov ax, 0
        SVC 67
        mov word [26h], 3
        mov ax, 5
        SVC 22
handler:
        SAY 'in the handler'
        SVC 4
)",
       "Run-time error #5 in line 3.\n", 5},
      {"the handler's procedure has returned", R"(
main:   MAIN
        CALLP sub1
        mov word [26h], 4
        mov ax, 5
        SVC 22
        SVC 4
        align 16, db 0
sub1:   HEAD
        mov ax, handler-sub1
        SVC 67
        EPILOGUE 0
handler:
        SAY 'in the handler'
        SVC 4
)",
       "Run-time error #5 in line 4.\n", 5},
      {"RESUME without an error", R"(
main:   MAIN
        times 30h-($-$$) db 90h
        mov ax, 1
        SVC 46
)",
       "Run-time error #20 at address 0000:003A\n", 20},
      // once the handler has resumed, its context is spent: going back
      // through it again would use a frame that may be gone
      {"RESUME after the handler resumed", R"(
main:   MAIN
        mov ax, handler
        SVC 67
        STMT main, s1, 5, s2
        mov ax, 7
        SVC 22
        STMT main, s2, 6, s3
        SAY 'resumed'
        mov ax, 1
        SVC 46
s3:     SAY 'not reached'
        SVC 4
handler:
        mov ax, 1
        SVC 46
)",
       "resumed\nRun-time error #20 in line 6.\n", 20},
      {"exit procedure after END", R"(
main:   MAIN
        mov ax, [1Ah]
        add ax, (exitp-$$)/16
        mov [2Ch], ax
        mov word [2Eh], 0
        SAY 'main'
        SVC 4
        align 16, db 0
exitp:  HEAD
        SAY 'exit procedure'
        EPILOGUE 0
)",
       "main\nexit procedure\n", 0},
      {"exit procedure after a fatal error", R"(
main:   MAIN
        mov ax, [1Ah]
        add ax, (exitp-$$)/16
        mov [2Ch], ax
        mov word [2Eh], 0
        mov word [26h], 2
        mov ax, 1
        SVC 22
        align 16, db 0
exitp:  HEAD
        SAY '/exit'
        EPILOGUE 0
)",
       "Run-time error #1 in line 2./exit\n", 1},
      {"an illegal MID$ start is error 20 and trappable", R"(
main:   MAIN
        mov ax, handler
        SVC 67
        LIT 'abc'
        STORE 32
        ARG 32
        ARG 4
        ARG 1
        LIT 'x'
        SVC 58
        SVC 4
handler:
        NFN 28
        PRINTI
        SVC 4
)",
       "20\n", 0},
  };
  for (const Case& c : cases) check_program(c);
}

// A Ctrl-C waiting in the keyboard buffer ends the program at the next
// character written while BREAK is on; with BREAK off it stays a key.
TEST(Termination, BreakKey) {
  const struct {
    bool on;
    std::string screen;
  } cases[] = {{true, ""}, {false, "ab\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.on);
    std::string source = "main: MAIN\n mov ax, 0\n SVC 27\n LIT 'ab'\n SVC 14\n NEWLINE\n SVC 4\n";
    if (c.on) source[source.find('0')] = '1';
    auto code = assemble_program(source);
    ASSERT_FALSE(code.empty());
    TempDir dir;
    auto exe = write_program(dir, code, layout_for(code));
    RunResult vpc = run_on_virtual_pc(exe, 20, "{Ctrl-C}");
    EXPECT_EQ(vpc.exit_code, 0);
    EXPECT_EQ(vpc.screen, kBanner + c.screen);
    if (compare_with_dosbox()) {
      RunResult box = run_under_dosbox(exe, "{Ctrl-C}");
      EXPECT_EQ(box.exit_code, 0);
      EXPECT_EQ(box.screen, vpc.screen);
    }
  }
}

// END gives back every vector the run-time and the emulator took, also
// after a fatal error and when the start-up finds too little memory.
TEST(Termination, VectorsComeBack) {
  const struct {
    const char* ending;
    bool too_big;
    int exit_code;
  } cases[] = {{" SVC 4\n", false, 0}, {" mov ax, 5\n SVC 22\n", false, 5}, {" SVC 4\n", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    SCOPED_TRACE(c.too_big);
    std::string source = "main: MAIN\n";
    source += c.ending;
    auto code = assemble_program(source);
    ASSERT_FALSE(code.empty());
    TempDir dir;
    auto exe = write_program(dir, code, layout_for(code));
    if (c.too_big) {
      std::vector<uint8_t> bytes = executable_bytes(layout_for(code), code);
      bytes[executable_geometry().runtime_offset + rt::kCodeParagraphs + 1] = 0xF0;
      write_file(exe, bytes);
    }
    MachineConfig config;
    config.drive_root = dir.path.string();
    Machine m(config);
    ASSERT_EQ(m.start_program(exe.string(), {}), "");
    const uint8_t vectors[] = {0x00, 0x1B, 0x24, 0x48, 0x34, 0x38, 0x3D};
    std::vector<uint32_t> before;
    for (uint8_t v : vectors) before.push_back(uint32_t(m.memory().read16(v * 4u)) | m.memory().read16(v * 4u + 2) << 16);
    HeadlessFrontEnd front;
    m.set_front_end(&front);
    EXPECT_EQ(m.run(), RunEnd::kExited);
    m.set_front_end(nullptr);
    EXPECT_EQ(m.exit_code(), c.exit_code);
    for (size_t i = 0; i < sizeof vectors; ++i) {
      uint8_t v = vectors[i];
      EXPECT_EQ(uint32_t(m.memory().read16(v * 4u)) | m.memory().read16(v * 4u + 2) << 16, before[i]) << int(v);
    }
  }
}

}  // namespace
}  // namespace kvn::test
