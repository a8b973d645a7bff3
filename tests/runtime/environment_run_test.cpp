// F9 in the environment on the virtual PC: the program runs in memory and
// a run-time error comes back to the editor with its message.
#include <gtest/gtest.h>

#include "shell/compile_command.h"
#include "debugger/in_memory_run.h"
#include "debugger/run_hookup.h"
#include "pc/console/headless_front_end.h"
#include "pc/console/key_script.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "shell/environment.h"
#include "shell/machine_platform.h"
#include "tests/runtime/runtime_fixture.h"

namespace kvn::test {
namespace {

std::vector<std::string> session(const std::string& script) {
  TempDir dir;
  KeyScript ks = parse_key_script(script);
  EXPECT_TRUE(ks.ok()) << ks.error;
  HeadlessFrontEnd front(ks.keys);
  MachineConfig config;
  config.drive_root = dir.path.string();
  Machine machine(config);
  machine.set_front_end(&front);
  machine.dos().create_host_process("KVN.EXE", {});
  MachinePlatform pc(machine);
  std::vector<std::string> rows;
  {
    // As kvn's main does it: the run's images before the environment's block.
    InMemoryRun run(machine);
    Environment env(pc);
    CompileDriver compile(env);
    compile.install();
    attach_in_memory_run(compile, run);
    env.main({});
    ScreenCopy s = ScreenCopy::of(machine.screen());
    for (int r = 0; r < s.rows; ++r) {
      std::string t = s.row_text(r);
      while (!t.empty() && t.back() == ' ') t.pop_back();
      rows.push_back(t);
    }
  }
  machine.set_front_end(nullptr);
  return rows;
}

TEST(EnvironmentRun, F9ShowsTheRunTimeError) {
  auto rows = session("{Esc}PRINT \"in memory\"{Enter}X% = 0{Enter}Y% = 1 \\ X%{Enter}{F9} ");
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[24].find(" Error # 25 : Divide by zero"), std::string::npos) << rows[24];
}

// A device is no include file: $INCLUDE "CON" must not read the keyboard
// in the middle of a compile (nor AUX, NUL or a printer, with any path).
TEST(EnvironmentRun, IncludingADeviceIsTheIncludeError) {
  for (const char* device : {"CON", "con.bas", "C:\\\\AUX", "NUL", "LPT1"}) {
    auto rows = session(std::string("{Esc}$INCLUDE \"") + device + "\"{Enter}END{Enter}{F7}typed");
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[24], "  1 Error(s) found.") << device;
  }
}

}  // namespace
}  // namespace kvn::test
