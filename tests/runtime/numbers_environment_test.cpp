// Reals in a run inside the environment (F9): the run-time's coprocessor
// work goes through the emulator image the environment binds, and a wrong
// number shows as a different error on the message line.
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

// The message line after typing `script` into a fresh environment.
std::string message_line(const std::string& script) {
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
  std::string line;
  {
    InMemoryRun run(machine);
    Environment env(pc);
    CompileDriver compile(env);
    compile.install();
    attach_in_memory_run(compile, run);
    env.main({});
    line = ScreenCopy::of(machine.screen()).row_text(24);
  }
  machine.set_front_end(nullptr);
  return line;
}

TEST(NumbersEnvironment, RealsInAnInMemoryRun) {
  // Divide by zero only when the text of 2/3 and a root came out right.
  std::string line = message_line(
      "{Esc}X% = 1{Enter}IF STR$(2 / 3) = \"0.66666666666667\" AND STR$(SQR(2)) = \"1.4142135623731\" THEN X% = 0{Enter}"
      "Y% = 1 \\ X%{Enter}{F9} ");
  EXPECT_NE(line.find(" Error # 25 : Divide by zero"), std::string::npos) << line;
  line = message_line("{Esc}X% = 1{Enter}Y# = LOG(X% - 1){Enter}{F9} ");
  EXPECT_NE(line.find(" Error # 20 : Illegal function call"), std::string::npos) << line;
}

// The environment lays out the DATA block itself; READ must find it there.
TEST(NumbersEnvironment, ReadInAnInMemoryRun) {
  std::string line = message_line(
      "{Esc}READ A%, B$, C#{Enter}X% = 1{Enter}IF A% = 7 AND B$ = \"Q\" AND C# = 2.5 THEN X% = 0{Enter}"
      "Y% = 1 \\ X%{Enter}DATA 7, q, 2.5{Enter}{F9} ");
  EXPECT_NE(line.find(" Error # 25 : Divide by zero"), std::string::npos) << line;
}

}  // namespace
}  // namespace kvn::test
