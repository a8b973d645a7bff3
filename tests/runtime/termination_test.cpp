// END, the fatal messages, the exit procedure and the start-up memory
// check, each run on the virtual PC and, when it is installed, under DOSBox.
#include <gtest/gtest.h>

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
  if (dosbox_available()) {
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
       "before\nRun-time error #1 at address 0000:010A\n", 0},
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
       "Run-time error #4 at address 0005:0061\n", 0},
      {"error with a line record", R"(
main:   MAIN
        mov word [26h], 12
        mov ax, 24
        SVC 22
)",
       "Run-time error #24 in line 12.\n", 0},
  };
  for (const Case& c : cases) check_program(c);
}

}  // namespace
}  // namespace kvn::test
