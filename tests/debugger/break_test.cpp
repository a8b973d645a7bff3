// The break key during a run in memory: a runaway program is stopped by one
// press and the run says so; with the debugger the key stops the program at
// its next line in the debugger instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/source_text.h"
#include "debugger/in_memory_run.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace kvn::test {
namespace {

// A terminal whose user presses Ctrl-Break some time into the run, and
// again a little later should the first press not have stopped it.
struct BreakingFrontEnd : FrontEnd {
  int slices = 0;
  int break_at = 20;
  void service(KeySink& keys, const ScreenView&) override {
    ++slices;
    if (slices == break_at || slices == break_at + 20) keys.ctrl_break();
  }
  bool wait_for_key(KeySink&, const ScreenView&) override { return false; }
  bool headless() const override { return false; }
};

// The debugger's screens: Go at the first stop (the program's first
// line), end the program at the next.
struct GoThenEnd : DebuggerScreens {
  InMemoryRun* run = nullptr;
  std::vector<int> stops;
  void show_debugger(int) override {}
  int debugger_command_loop(int line) override {
    stops.push_back(line);
    run->mode = InMemoryRun::Mode::Go;
    return stops.size() > 1 ? 1 : 0;
  }
};

struct BreakRun {
  explicit BreakRun(const std::string& program, CompileOptions o)
      : text(program), source(text.data(), text.size()), run(machine), compiler(machine.memory(), source) {
    machine.dos().create_host_process("KVN.EXE", {});
    machine.set_front_end(&front);
    EXPECT_EQ(machine.dos().alloc(0x4000, work), DosError::kNone);
    compiler.set_menu_options(o);
    compiler.set_work_area(uint32_t(work) << 4, uint32_t(0x4000) << 4);
    screens.run = &run;
    run.set_screens(&screens);
  }
  ~BreakRun() { machine.set_front_end(nullptr); }
  InMemoryRun::Outcome go() {
    EXPECT_EQ(compiler.compile(), 0);
    return run.run(compiler);
  }

  Machine machine;
  BreakingFrontEnd front;
  std::string text;
  MemorySourceText source;
  InMemoryRun run;
  Compiler compiler;
  GoThenEnd screens;
  uint16_t work = 0;
};

TEST(InMemoryBreak, OnePressStopsARunawayAndSaysWhere) {
  const std::string program = "X% = 1\nWHILE X%\nX% = X% + 0\nWEND\n";
  struct Case {
    const char* what;
    bool line_numbers;
    int line;  // where it reports the stop; 0: not known
  } cases[] = {{"plain", false, 0}, {"with line numbers", true, 3}};
  for (auto& c : cases) {
    CompileOptions o;
    o.line_numbers = c.line_numbers;
    BreakRun r(program, o);
    InMemoryRun::Outcome out = r.go();
    EXPECT_TRUE(out.user_break) << c.what;
    EXPECT_EQ(out.error_number, InMemoryRun::kBreakError) << c.what;
    if (c.line) {
      EXPECT_GE(out.line, 2) << c.what;
      EXPECT_LE(out.line, 4) << c.what;
    } else {
      EXPECT_EQ(out.line, 0) << c.what;
    }
    EXPECT_EQ(r.front.slices, r.front.break_at) << c.what << ": stopped at the first press";
  }
}

TEST(InMemoryBreak, WithTheDebuggerThePressStopsAtTheNextLine) {
  CompileOptions o;
  o.debugger = 1;
  BreakRun r("X% = 1\nWHILE X%\nX% = X% + 0\nWEND\n", o);
  InMemoryRun::Outcome out = r.go();
  EXPECT_FALSE(out.user_break);
  ASSERT_EQ(r.screens.stops.size(), 2u);
  EXPECT_EQ(r.screens.stops[0], 1);
  EXPECT_GE(r.screens.stops[1], 2);
}

}  // namespace
}  // namespace kvn::test
