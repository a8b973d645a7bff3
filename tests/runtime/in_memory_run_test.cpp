// Programs compiled into a work block of the virtual PC and run there
// against the environment's copy of the run-time, as F9 does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/source_text.h"
#include "debugger/in_memory_run.h"
#include "debugger/run_hookup.h"
#include "pc/console/headless_front_end.h"
#include "pc/console/screen_dump.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace kvn {
namespace {

struct MemoryRunFixture {
  explicit MemoryRunFixture(const std::string& source_text, CompileOptions options = {},
                            uint16_t work_paragraphs = 0x4000)
      : text(source_text),
        source(text.data(), text.size()),
        compiler(machine.memory(), source),
        process(machine.dos().create_host_process("KVN.EXE", {})),
        run(machine) {
    machine.set_front_end(&front);
    // The environment's one block, leaving room for the run-time's images.
    EXPECT_EQ(machine.dos().alloc(work_paragraphs, work), DosError::kNone);
    compiler.set_menu_options(options);
    compiler.set_work_area(uint32_t(work) << 4, uint32_t(work_paragraphs) << 4);
  }
  ~MemoryRunFixture() { machine.set_front_end(nullptr); }

  InMemoryRun::Outcome compile_and_run() {
    EXPECT_EQ(compiler.compile(), 0);
    return run.run(compiler);
  }
  std::vector<std::string> rows() {
    ScreenCopy s = ScreenCopy::of(machine.screen());
    std::vector<std::string> out;
    for (int r = 0; r < s.rows; ++r) {
      std::string t = s.row_text(r);
      while (!t.empty() && t.back() == ' ') t.pop_back();
      out.push_back(t);
    }
    return out;
  }

  Machine machine;
  HeadlessFrontEnd front;
  std::string text;
  MemorySourceText source;
  Compiler compiler;
  uint16_t process;
  InMemoryRun run;
  uint16_t work = 0;
};

TEST(InMemoryRun, RunsToEndAndComesBack) {
  MemoryRunFixture f("A$ = \"in memory\"\nPRINT A$ + \"!\"\n");
  InMemoryRun::Outcome out = f.compile_and_run();
  EXPECT_EQ(out.error_number, 0);
  auto rows = f.rows();
  EXPECT_EQ(rows[2], "in memory!");
  EXPECT_EQ(rows[24], "Program stopped. Press any key to continue....");
  // A second run starts from fresh variables with the same image.
  out = f.run.run(f.compiler);
  EXPECT_EQ(out.error_number, 0);
  EXPECT_EQ(f.rows()[2], "in memory!");
}

TEST(InMemoryRun, ReportsTheErrorAndItsLine) {
  CompileOptions o;
  o.line_numbers = 1;
  MemoryRunFixture f("PRINT \"a\"\nX% = 0\nY% = 5 \\ X%\nPRINT \"b\"\n", o);
  InMemoryRun::Outcome out = f.compile_and_run();
  EXPECT_EQ(out.error_number, 25);
  EXPECT_EQ(out.line, 3);
  EXPECT_EQ(f.rows()[3], "Run-time error #25 in line 3.");
}

TEST(InMemoryRun, ChainIsRefusedInTheEnvironment) {
  CompileOptions o;
  o.line_numbers = 1;
  MemoryRunFixture f("PRINT \"a\"\nCHAIN \"NEXT\"\n", o);
  InMemoryRun::Outcome out = f.compile_and_run();
  EXPECT_EQ(out.error_number, 27);
  EXPECT_EQ(out.line, 2);
}

TEST(InMemoryRun, TooLittleFreeMemoryIsErrorTwoAtLineOne) {
  // The work area ends just above the code: the compiler's tables take
  // the rest, so fewer than 512 paragraphs remain for the program.
  MemoryRunFixture f("PRINT \"x\"\n", {}, 0x180);
  InMemoryRun::Outcome out = f.compile_and_run();
  EXPECT_EQ(out.error_number, 2);
  EXPECT_EQ(out.line, 1);
}

struct RecordingScreens : DebuggerScreens {
  std::vector<int> shown, stops;
  int end_at = 0;
  void show_debugger(int line) override { shown.push_back(line); }
  int debugger_command_loop(int line) override {
    stops.push_back(line);
    return line == end_at ? 1 : 0;
  }
};

TEST(InMemoryRun, DebuggerEntries) {
  CompileOptions o;
  o.debugger = 1;
  const char* program = "X% = 1\nX% = 2\nFOR I% = 1 TO 3\nX% = X% + 1\nNEXT\nPRINT X%\n";
  {
    // Step mode stops before every line with code, the first one included.
    MemoryRunFixture f(program, o);
    RecordingScreens screens;
    f.run.set_screens(&screens);
    EXPECT_EQ(f.compile_and_run().error_number, 0);
    EXPECT_EQ(screens.shown, std::vector<int>{1});
    ASSERT_FALSE(screens.stops.empty());
    EXPECT_EQ(screens.stops.front(), 1);
    EXPECT_EQ(f.run.trace_write, int(screens.stops.size()));
  }
  {
    // In go mode only the breakpoint stops, on every pass of the loop; an
    // answer of 1 ends the program as END does.
    MemoryRunFixture f(program, o);
    struct GoScreens : RecordingScreens {
      InMemoryRun* run = nullptr;
      int debugger_command_loop(int line) override {
        int r = RecordingScreens::debugger_command_loop(line);
        run->mode = InMemoryRun::Mode::Go;
        if (run->breakpoints[0] == 0) run->breakpoints[0] = 4;
        return r;
      }
    } screens;
    screens.run = &f.run;
    f.run.set_screens(&screens);
    EXPECT_EQ(f.compile_and_run().error_number, 0);
    EXPECT_EQ(screens.stops, (std::vector<int>{1, 4, 4, 4}));
  }
}

// The step decision on its own: what stops in go mode, and the trace ring.
TEST(InMemoryRun, StepDecisionAndTrace) {
  Machine machine;
  InMemoryRun run(machine);
  RecordingScreens screens;
  run.set_screens(&screens);
  struct {
    InMemoryRun::Mode mode;
    int target, breakpoint, line;
    bool ctrl_break, stops;
  } cases[] = {
      {InMemoryRun::Mode::Step, 0, 0, 5, false, true},
      {InMemoryRun::Mode::Go, 0, 0, 5, false, false},
      {InMemoryRun::Mode::Go, 0, 0, 5, true, true},
      {InMemoryRun::Mode::Go, 5, 0, 5, false, true},
      {InMemoryRun::Mode::Go, 6, 0, 5, false, false},
      {InMemoryRun::Mode::Go, 0, 5, 5, false, true},
      {InMemoryRun::Mode::Go, 0, 7, 5, false, false},
  };
  for (const auto& c : cases) {
    screens.stops.clear();
    run.mode = c.mode;
    run.target_line = c.target;
    run.breakpoints.fill(0);
    run.breakpoints[19] = uint16_t(c.breakpoint);
    EXPECT_EQ(run.debugger_step(c.line, c.ctrl_break), 0);
    EXPECT_EQ(screens.stops.size(), c.stops ? 1u : 0u) << int(c.mode) << " " << c.target << " " << c.breakpoint;
    // a stop leaves the debugger in step mode
    if (c.stops) {
      EXPECT_EQ(run.mode, InMemoryRun::Mode::Step);
    }
  }
  screens.end_at = 9;
  run.mode = InMemoryRun::Mode::Step;
  EXPECT_NE(run.debugger_step(9, false), 0);

  run.mode = InMemoryRun::Mode::Go;
  run.breakpoints.fill(0);
  run.target_line = 0;
  run.trace_write = 0;
  for (int i = 1; i <= 105; ++i) run.debugger_step(i, false);
  EXPECT_EQ(run.trace_write, 5);
  EXPECT_EQ(run.trace[0], 101);
  EXPECT_EQ(run.trace[4], 105);
  EXPECT_EQ(run.trace[5], 6);
}


// Errors that skip the handler search (the string heap, LOCATE) still come
// back with the line they happened on, so the editor can go there.
TEST(InMemoryRun, DirectFatalErrorsReportTheirLine) {
  CompileOptions o;
  o.line_numbers = 1;
  const struct {
    const char* source;
    int error, line;
  } cases[] = {
      {"PRINT \"a\"\nLOCATE 30, 1\n", 20, 2},
      {"DIM A$(100)\nFOR I% = 1 TO 100\nA$(I%) = SPACE$(2000)\nNEXT\n", 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    MemoryRunFixture f(c.source, o);
    InMemoryRun::Outcome out = f.compile_and_run();
    EXPECT_EQ(out.error_number, c.error);
    EXPECT_EQ(out.line, c.line);
  }
}

}  // namespace
}  // namespace kvn
